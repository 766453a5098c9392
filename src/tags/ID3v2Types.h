// Enumerations of the ID3v2 tag code and the frame ID tables that map IDs of the three tag
// generations onto one set of frame kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sleevo {

enum class TID3HeaderFlag : uint8_t {
  hfUnsynchronisation, hfExtendedHeader, hfExperimentalIndicator, hfFooterPresent
};
enum class TID3HeaderExtendedFlag : uint8_t { hefTagIsAnUpdate, hefCRCDataPresent, hefTagRestrictions };
enum class TID3FrameHeaderFlag : uint8_t {
  fhfOnTagAlterDiscardFrame, fhfOnFileAlterDiscardFrame, fhfReadOnly, fhfIsCompressed,
  fhfIsEncrypted, fhfContainsGroupInformation, fhfUnsynchronisationApplied, fhfDataLengthIndicator
};
enum TID3Encoding : uint8_t { ienISO_8859_1 = 0, ienUTF_16 = 1, ienUTF_16BE = 2, ienUTF_8 = 3 };
enum class TID3Version : uint8_t { iveLowerThan2_2, ive2_2, ive2_3, ive2_4, iveHigherThan2_4 };

enum TID3PictureType : uint8_t {
  ptOther, ptFileIcon, ptOtherFileIcon, ptCoverFront, ptCoverBack, ptLeafletPage, ptMedia,
  ptLeadArtist, ptArtist, ptConductor, ptBand, ptComposer, ptLyricist, ptRecordingLocation,
  ptDuringRecording, ptDuringPerformance, ptMovieVideoScreenCapture, ptBrightColouredFish,
  ptIllustration, ptBandLogotype, ptPublisherLogotype
};

// A small set over one of the flag enumerations above.
template <typename E>
class FlagSet {
public:
  constexpr FlagSet() = default;
  constexpr bool Has(E e) const { return (bits_ >> static_cast<unsigned>(e)) & 1u; }
  constexpr void Include(E e) { bits_ |= 1u << static_cast<unsigned>(e); }
  constexpr void Exclude(E e) { bits_ &= ~(1u << static_cast<unsigned>(e)); }
  constexpr void Set(E e, bool on) { on ? Include(e) : Exclude(e); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Clear() { bits_ = 0; }
  constexpr bool operator==(const FlagSet&) const = default;

private:
  uint32_t bits_ = 0;
};

using TID3HeaderFlags = FlagSet<TID3HeaderFlag>;
using TID3HeaderExtendedFlags = FlagSet<TID3HeaderExtendedFlag>;
using TID3FrameHeaderFlags = FlagSet<TID3FrameHeaderFlag>;

// Frame kinds: three special ones, then the frames of the ID3v2.2, 2.3 and 2.4 standards.
enum class TID3FrameID : uint8_t {
  fiErrorFrame, fiPaddingFrame, fiUnknownFrame,
  fiAudioCrypto,        // AENC
  fiPicture,            // APIC
  fiAudioSeekPoint,     // ASPI
  fiComment,            // COMM
  fiCommercial,         // COMR
  fiCryptoReg,          // ENCR
  fiEqualization,       // EQUA
  fiEqualization2,      // EQU2
  fiEventTiming,        // ETCO
  fiGeneralObject,      // GEOB
  fiGroupingReg,        // GRID
  fiInvolvedPeople,     // IPLS
  fiLinkedInfo,         // LINK
  fiCDID,               // MCDI
  fiMPEGLookup,         // MLLT
  fiOwnership,          // OWNE
  fiPrivate,            // PRIV
  fiPlayCounter,        // PCNT
  fiPopularimeter,      // POPM
  fiPositionsync,       // POSS
  fiBufferSize,         // RBUF
  fiVolumeAdj,          // RVAD
  fiVolumeAdj2,         // RVA2
  fiReverb,             // RVRB
  fiSeekFrame,          // SEEK
  fiSignature,          // SIGN
  fiSyncedLyrics,       // SYLT
  fiSyncedTempo,        // SYTC
  fiAlbum,              // TALB
  fiBPM,                // TBPM
  fiComposer,           // TCOM
  fiContentType,        // TCON
  fiCopyright,          // TCOP
  fiDate,               // TDAT
  fiEncodingTime,       // TDEN
  fiPlaylistDelay,      // TDLY
  fiOrigReleaseTime,    // TDOR
  fiRecordingTime,      // TDRC
  fiReleaseTime,        // TDRL
  fiTaggingTime,        // TDTG
  fiEncodedBy,          // TENC
  fiLyricist,           // TEXT
  fiFileType,           // TFLT
  fiTime,               // TIME
  fiInvolvedPeople2,    // TIPL
  fiContentGroup,       // TIT1
  fiTitle,              // TIT2
  fiSubTitle,           // TIT3
  fiInitialKey,         // TKEY
  fiLanguage,           // TLAN
  fiSongLen,            // TLEN
  fiMusicianCreditList, // TMCL
  fiMediaType,          // TMED
  fiMood,               // TMOO
  fiOrigAlbum,          // TOAL
  fiOrigFileName,       // TOFN
  fiOrigLyricist,       // TOLY
  fiOrigArtist,         // TOPE
  fiOrigYear,           // TORY
  fiFileOwner,          // TOWN
  fiLeadArtist,         // TPE1
  fiBand,               // TPE2
  fiConductor,          // TPE3
  fiMixArtist,          // TPE4
  fiPartInSet,          // TPOS
  fiProducedNotice,     // TPRO
  fiPublisher,          // TPUB
  fiTrackNum,           // TRCK
  fiRecordingDates,     // TRDA
  fiNetRadioStation,    // TRSN
  fiNetRadioOwner,      // TRSO
  fiSize,               // TSIZ
  fiAlbumSortOrder,     // TSOA
  fiPerformerSortOrder, // TSOP
  fiTitleSortOrder,     // TSOT
  fiISRC,               // TSRC
  fiEncoderSettings,    // TSSE
  fiSetSubTitle,        // TSST
  fiUserText,           // TXXX
  fiYear,               // TYER
  fiUniqueFileID,       // UFID
  fiTermsOfUse,         // USER
  fiUnsyncedLyrics,     // USLT
  fiWWWCommercialInfo,  // WCOM
  fiWWWCopyright,       // WCOP
  fiWWWAudioFile,       // WOAF
  fiWWWArtist,          // WOAR
  fiWWWAudioSource,     // WOAS
  fiWWWRadioPage,       // WORS
  fiWWWPayment,         // WPAY
  fiWWWPublisher,       // WPUB
  fiWWWUser,            // WXXX
  fiMetaCrypto,         // CRM (ID3v2.2 only)
  fiMetaCompression,    // CDM (ID3v2.2 only)
};
inline constexpr int kFrameKindCount = static_cast<int>(TID3FrameID::fiMetaCompression) + 1;

TID3Version VersionFromMajor(uint8_t majorVersion);

// The IDs of a kind in the short (ID3v2.2) and long (ID3v2.3/2.4) tables; empty when the kind
// has none in that generation.
std::string_view ShortFrameID(TID3FrameID kind);
std::string_view LongFrameID(TID3FrameID kind);
// The ID as written in a tag of the given version (empty when the kind does not exist there).
std::string_view FrameIDForVersion(TID3FrameID kind, TID3Version version);

// Maps frame IDs read from a tag onto kinds. One shared instance, built on first use.
class TID3TermFinder {
public:
  static const TID3TermFinder& Instance();
  // An all-zero ID is fiPaddingFrame; one with characters outside A-Z, 0-9 is fiErrorFrame; a
  // well-formed ID missing from the table of its length is fiUnknownFrame.
  TID3FrameID FrameIDFor(std::string_view id) const;

private:
  TID3TermFinder();
  struct Entry {
    std::string_view id;
    TID3FrameID kind;
  };
  Entry short_[kFrameKindCount];
  Entry long_[kFrameKindCount];
  int shortCount_ = 0;
  int longCount_ = 0;
};

}  // namespace sleevo
