/*
 * Maps each frame kind to its three-character ID3v2.2 ID and its four-character ID3v2.3/2.4 ID
 * through one table indexed by the kind's number, and decides which of the two a tag of a given
 * version uses. The reverse direction, ID to kind, goes through TID3TermFinder. It copies the
 * non-empty IDs of that table once into two arrays sorted by ID, then answers each lookup with a
 * binary search.
 */
#include "tags/ID3v2Types.h"

#include <algorithm>

namespace sleevo {
namespace {

// One row of kIds. An empty string means the kind has no ID in that generation, and both the
// lookup arrays and FrameIDForVersion rely on that.
struct IdPair {
  const char* shortId;
  const char* longId;
};

// Indexed by TID3FrameID; the three special kinds have no IDs.
constexpr IdPair kIds[kFrameKindCount] = {
  {"", ""}, {"", ""}, {"", ""},
  {"CRA", "AENC"}, {"PIC", "APIC"}, {"", "ASPI"}, {"COM", "COMM"}, {"", "COMR"}, {"", "ENCR"},
  {"EQU", "EQUA"}, {"", "EQU2"}, {"ETC", "ETCO"}, {"GEO", "GEOB"}, {"", "GRID"}, {"IPL", "IPLS"},
  {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"", "OWNE"}, {"", "PRIV"}, {"CNT", "PCNT"},
  {"POP", "POPM"}, {"", "POSS"}, {"BUF", "RBUF"}, {"RVA", "RVAD"}, {"", "RVA2"}, {"REV", "RVRB"},
  {"", "SEEK"}, {"", "SIGN"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
  {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"", "TDEN"},
  {"TDY", "TDLY"}, {"", "TDOR"}, {"", "TDRC"}, {"", "TDRL"}, {"", "TDTG"}, {"TEN", "TENC"},
  {"TXT", "TEXT"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"", "TIPL"}, {"TT1", "TIT1"},
  {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
  {"", "TMCL"}, {"TMT", "TMED"}, {"", "TMOO"}, {"TOT", "TOAL"}, {"TOF", "TOFN"},
  {"TOL", "TOLY"}, {"TOA", "TOPE"}, {"TOR", "TORY"}, {"", "TOWN"}, {"TP1", "TPE1"},
  {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"", "TPRO"},
  {"TPB", "TPUB"}, {"TRK", "TRCK"}, {"TRD", "TRDA"}, {"", "TRSN"}, {"", "TRSO"}, {"TSI", "TSIZ"},
  {"", "TSOA"}, {"", "TSOP"}, {"", "TSOT"}, {"TRC", "TSRC"}, {"", "TSSE"}, {"", "TSST"},
  {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"", "USER"}, {"ULT", "USLT"},
  {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"},
  {"", "WORS"}, {"", "WPAY"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"CRM", ""}, {"CDM", ""},
};

// Frame IDs are made only of capital letters and digits, so one lower-case or punctuation
// character makes the whole ID an error frame.
bool IdCharOk(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Kinds that ID3v2.4 dropped or added; every other kind is written in any version that has an
// ID for it.
bool OnlyBefore24(TID3FrameID k) {
  using enum TID3FrameID;
  switch (k) {
    case fiDate: case fiTime: case fiOrigYear: case fiRecordingDates: case fiSize: case fiYear:
    case fiInvolvedPeople:
      return true;
    default:
      return false;
  }
}
bool Only24(TID3FrameID k) {
  using enum TID3FrameID;
  switch (k) {
    case fiEncodingTime: case fiOrigReleaseTime: case fiRecordingTime: case fiReleaseTime:
    case fiTaggingTime: case fiMood: case fiProducedNotice: case fiAlbumSortOrder:
    case fiPerformerSortOrder: case fiTitleSortOrder: case fiSetSubTitle: case fiInvolvedPeople2:
    case fiMusicianCreditList:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Major 3 gives ive2_3, 0 and 1 fall below 2.2, and 5 or more fall above 2.4.
TID3Version VersionFromMajor(uint8_t majorVersion) {
  switch (majorVersion) {
    case 0: case 1: return TID3Version::iveLowerThan2_2;
    case 2: return TID3Version::ive2_2;
    case 3: return TID3Version::ive2_3;
    case 4: return TID3Version::ive2_4;
    default: return TID3Version::iveHigherThan2_4;
  }
}

// kind must lie below kFrameKindCount, since it indexes kIds directly.
std::string_view ShortFrameID(TID3FrameID kind) { return kIds[static_cast<int>(kind)].shortId; }
std::string_view LongFrameID(TID3FrameID kind) { return kIds[static_cast<int>(kind)].longId; }

// ID3v2.2 takes the short ID as it stands. 2.3 and 2.4 take the long ID unless the kind belongs
// only to the other, so fiYear gives "TYER" in 2.3 and empty in 2.4. Versions outside 2.2-2.4 give
// empty.
std::string_view FrameIDForVersion(TID3FrameID kind, TID3Version version) {
  switch (version) {
    case TID3Version::ive2_2: return ShortFrameID(kind);
    case TID3Version::ive2_3: return Only24(kind) ? std::string_view() : LongFrameID(kind);
    case TID3Version::ive2_4: return OnlyBefore24(kind) ? std::string_view() : LongFrameID(kind);
    default: return {};
  }
}

// A function-local static, so the tables are built on the first call, and the language runs that
// construction only once even with concurrent first callers.
const TID3TermFinder& TID3TermFinder::Instance() {
  static const TID3TermFinder finder;
  return finder;
}

TID3TermFinder::TID3TermFinder() {
  for (int i = 0; i < kFrameKindCount; ++i) {
    auto kind = static_cast<TID3FrameID>(i);
    // Only the first character is tested, so only kinds with an ID in that generation are entered,
    // and both counts stay within kFrameKindCount.
    if (*kIds[i].shortId) short_[shortCount_++] = {kIds[i].shortId, kind};
    if (*kIds[i].longId) long_[longCount_++] = {kIds[i].longId, kind};
  }
  // Sorting by string_view comparison is what lets FrameIDFor search with lower_bound.
  auto byId = [](const Entry& a, const Entry& b) { return a.id < b.id; };
  std::sort(short_, short_ + shortCount_, byId);
  std::sort(long_, long_ + longCount_, byId);
}

TID3FrameID TID3TermFinder::FrameIDFor(std::string_view id) const {
  // Empty input also passes this test, so it counts as padding too.
  if (std::all_of(id.begin(), id.end(), [](char c) { return c == 0; }))
    return TID3FrameID::fiPaddingFrame;
  if (!std::all_of(id.begin(), id.end(), IdCharOk)) return TID3FrameID::fiErrorFrame;
  // Only three-character IDs search the short table. Every other length goes to the long table,
  // where a five-character ID cannot match and comes back unknown. So "TT2" and "TIT2" both give
  // fiTitle, "TIT9" gives fiUnknownFrame and "tit2" gives fiErrorFrame.
  const Entry* first = id.size() == 3 ? short_ : long_;
  const Entry* last = first + (id.size() == 3 ? shortCount_ : longCount_);
  auto it = std::lower_bound(first, last, id, [](const Entry& e, std::string_view v) { return e.id < v; });
  if (it != last && it->id == id) return it->kind;
  return TID3FrameID::fiUnknownFrame;
}

}  // namespace sleevo
