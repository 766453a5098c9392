// The match check of the documented sources and the per-service request limit, without a server.
#include <gtest/gtest.h>

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "grabbers/AlbumMatch.h"
#include "grabbers/RateGate.h"
#include "grabbers/ServiceGrabber.h"
#include "support/sysutils.h"

namespace {

std::u16string U(const char* utf8) { return sleevo::Utf8ToUtf16(utf8); }

// Each pair is compared by its two keys with dropEdition on, so "same" means both names reduce to
// one key. Articles moved or dropped, case, accents, ligatures, apostrophe styles, punctuation and
// runs of spaces do not tell names apart, and neither do edition brackets such as "(Deluxe
// Edition)" or "[2019 Remaster]". Brackets that name another record, such as "(Live)", "(Vol. 2)"
// or "(2)", keep the keys apart.
TEST(AlbumMatch, NamesThatAreTheSameRecordShareAKey) {
  struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"The Beatles", "Beatles, The", true},
      {"The Beatles", "beatles", true},
      {"Björk", "Bjork", true},
      {"Motörhead", "MOTORHEAD", true},
      {"Sigur Rós", "sigur ros", true},
      {"Œuvres", "oeuvres", true},
      {"R.E.M.", "REM", true},
      {"Guns N' Roses", "Guns N’ Roses", true},
      {"AC/DC", "AC-DC", true},
      {"Simon & Garfunkel", "Simon  &  Garfunkel", true},
      {"Abbey Road (Deluxe Edition)", "Abbey Road", true},
      {"Abbey Road [2019 Remaster]", "Abbey Road", true},
      {"Born to Die (Bonus Track Version)", "Born to Die", true},
      {"Rumours (Super Deluxe) [Remastered]", "Rumours", true},
      // Brackets that name another record stay.
      {"Alive (Live)", "Alive", false},
      {"Greatest Hits (Vol. 2)", "Greatest Hits", false},
      {"Greatest Hits (2)", "Greatest Hits", false},
      {"Beatles", "Beatles For Sale", false},
      {"The The", "The", true},
      {"Bathe", "Bath", false},
      {"Seethe", "See, the", false},
      {"Другие", "ДРУГИЕ", true},
  };
  // The results are compared rather than the keys themselves, so the table fixes only which names
  // collide and not how a key is spelled.
  for (const auto& c : cases) {
    // The streamed names show which pair failed, since one loop covers the whole table.
    EXPECT_EQ(MatchKey(U(c.a), true) == MatchKey(U(c.b), true), c.same) << c.a << " / " << c.b;
  }
  // Without dropEdition the edition stays part of the name.
  EXPECT_NE(MatchKey(u"Abbey Road (Deluxe Edition)", false), MatchKey(u"Abbey Road", false));
  // A name of nothing but spaces reduces to the empty key.
  EXPECT_EQ(MatchKey(u"  ", true), u"");
}

// RankMatches returns indices into the candidate list, best first, and leaves out any candidate
// that is not this record. The cases fix the tie-breaks: an exact title before an edition of it,
// an album before a single before a compilation (even when the album's picture is smaller), a
// larger picture before a smaller one, and the service's own order among equals.
TEST(AlbumMatch, RanksTheExactAlbumThenAlbumsThenTheLargerPicture) {
  using K = TReleaseKind;
  // Defaults to an album with a 1000-pixel picture, so each case states only what it varies.
  const auto C = [](const char* artist, const char* album, K kind = K::Album, int size = 1000) {
    return TMatchCandidate{U(artist), U(album), kind, size};
  };
  // Long enough that, as the last case expects, RankMatches refuses the listing without reading
  // it.
  const std::string overlong(3000, 'a');
  struct {
    const char* name;
    std::vector<TMatchCandidate> candidates;
    const char* artist;
    const char* album;
    // The indices in ranked order; an empty list means nothing is taken.
    std::vector<size_t> expected;
  } cases[] = {
      {"wrongArtistRefused", {C("Weezer", "Blue Album"), C("Other", "Blue Album")}, "Beatles", "Blue Album", {}},
      {"sameTitleOtherArtist", {C("Oasis", "Help"), C("The Beatles", "Help!")}, "Beatles, The", "Help", {1}},
      {"exactBeforeEdition",
       {C("Lana Del Rey", "Born to Die (Deluxe Edition)"), C("Lana Del Rey", "Born to Die")}, "Lana Del Rey",
       "Born To Die", {1, 0}},
      {"trackHasTheEdition",
       {C("Lana Del Rey", "Born to Die"), C("Lana Del Rey", "Born to Die (Deluxe Edition)")}, "Lana Del Rey",
       "Born to Die (Deluxe Edition)", {1, 0}},
      {"albumBeforeSingleAndCompilation",
       {C("ABBA", "Gold", K::Single), C("ABBA", "Gold", K::Compilation), C("ABBA", "Gold", K::Album, 500)}, "ABBA",
       "Gold", {2, 0, 1}},
      {"largerPicture", {C("ABBA", "Gold", K::Album, 500), C("ABBA", "Gold", K::Album, 1000)}, "ABBA", "Gold", {1, 0}},
      {"serviceOrderAmongEquals", {C("ABBA", "Gold"), C("Abba", "GOLD")}, "ABBA", "Gold", {0, 1}},
      {"noTags", {C("", "")}, "", "", {}},
      // Past the bound a listing is refused unread, even one that would match.
      {"overlongListing", {C("ABBA", overlong.c_str())}, "ABBA", overlong.c_str(), {}},
  };
  // In "exactBeforeEdition" both listings share the track's key, but the exact title at index 1
  // ranks first, giving {1, 0}. In "trackHasTheEdition" the edition that the track names wins
  // instead.
  for (const auto& c : cases) {
    EXPECT_EQ(RankMatches(c.candidates, U(c.artist), U(c.album)), c.expected) << c.name;
  }
}

// The table of catalogue cases (tests/grabbers/match_cases.txt; its head says how it is
// written): the first match is one of the listings marked "+" (or "~" when there is no "+"), a
// listing marked "-" is never a match, and a case without either takes nothing. A case marked as
// a known miss may take nothing.
struct TableCase {
  // The table line that opened the case, used in failure messages.
  int line = 0;
  std::string artist, album;
  std::vector<TMatchCandidate> candidates;
  // Kept in the same order as candidates, so an index returned by RankMatches picks its mark.
  std::string marks;  // one of + ~ - per candidate
  // Set by a "=? " header; such a case may take nothing without failing.
  bool knownMiss = false;
};

std::string Unescape(std::string s) {
  for (size_t at; (at = s.find("\\u")) != std::string::npos;) {
    const char32_t c = static_cast<char32_t>(std::strtoul(s.substr(at + 2, 4).c_str(), nullptr, 16));
    s.replace(at, 6, sleevo::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c))));
  }
  return s;
}

// Gives the canonical decomposition (NFD) of the text, so "=nfd" cases test tags whose accents are
// separate combining marks. The buffer that utf8proc allocates is freed before returning.
std::string Decomposed(const std::string& s) {
  auto* nfd = utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(s.c_str()));
  std::string out(reinterpret_cast<const char*>(nfd));
  std::free(nfd);
  return out;
}

// Splits a line at "|" and trims spaces at both ends of each field while keeping inner spaces, so
// "Simon  &  Garfunkel" keeps its double spaces. getline yields no empty field after a final "|".
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string f; std::getline(in, f, '|');) {
    while (!f.empty() && f.front() == ' ') f.erase(0, 1);
    while (!f.empty() && f.back() == ' ') f.pop_back();
    out.push_back(f);
  }
  return out;
}

// A line starting with "=" opens a case as "artist | album". "=nfd " decomposes both fields and
// "=? " marks a known miss. Each following line that starts with "+", "~" or "-" adds one listing,
// "kind | artist | album", to the last case. Blank lines and lines starting with "#" are skipped.
std::vector<TableCase> LoadTable(const char* name) {
  std::ifstream in(std::string(SLEEVO_SOURCE_DIR) + "/tests/grabbers/" + name);
  std::vector<TableCase> cases;
  std::string line;
  // n counts every line of the file, skipped ones included, so messages point at the real line.
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    // rfind with position 0 only matches at the start, so each test is a starts-with check.
    const bool nfd = line.rfind("=nfd ", 0) == 0, miss = line.rfind("=? ", 0) == 0;
    // Drops 5 characters for "=nfd ", 3 for "=? " and 2 otherwise ("= " or a mark and its space).
    // Escapes are undone before the line is split.
    std::vector<std::string> f = Fields(Unescape(line.substr(nfd ? 5 : miss ? 3 : 2)));
    if (line[0] == '=') {
      EXPECT_EQ(f.size(), 2u) << "line " << n;
      // The resize keeps a malformed header usable, so the rest of the table still loads once the
      // fault has been reported.
      f.resize(2);
      cases.push_back({n, nfd ? Decomposed(f[0]) : f[0], nfd ? Decomposed(f[1]) : f[1], {}, {}, miss});
      continue;
    }
    // A listing needs an open case, three fields and a known mark. Otherwise it is reported here
    // and dropped by the next line.
    EXPECT_TRUE(!cases.empty() && f.size() == 3 && std::string("+~-").find(line[0]) != std::string::npos) << "line " << n;
    if (cases.empty() || f.size() != 3) continue;
    // "single" and "ep" both map to Single and "compilation" to Compilation; any other kind word
    // maps to Album.
    const TReleaseKind kind = f[0] == "single" || f[0] == "ep" ? TReleaseKind::Single
                              : f[0] == "compilation"          ? TReleaseKind::Compilation
                                                               : TReleaseKind::Album;
    // Every listing gets the same 1000-pixel size, so the table's ranking rests on names and kinds
    // alone.
    cases.back().candidates.push_back({U(f[1].c_str()), U(f[2].c_str()), kind, 1000});
    cases.back().marks.push_back(line[0]);
  }
  return cases;
}

// Both tables: ours, and one written apart from the code from the same conventions.
class CatalogueTable : public ::testing::TestWithParam<const char*> {};

// In each case the ranked order must hold no "-" listing and must start with a "+" listing, or
// with a "~" listing when the case has no "+". It must not be empty when a right listing exists,
// unless the case is a known miss. All faults of one case are gathered into a single message.
TEST_P(CatalogueTable, TakesTheRightAlbumAndNothingElse) {
  const std::vector<TableCase> cases = LoadTable(GetParam());
  // An unopened file loads zero cases and would otherwise pass with nothing checked; the floor
  // catches that and a mostly unreadable table.
  ASSERT_GE(cases.size(), 150u);
  int listed = 0, taken = 0, right = 0;
  for (const TableCase& c : cases) {
    const std::vector<size_t> order = RankMatches(c.candidates, U(c.artist.c_str()), U(c.album.c_str()));
    const bool hasPlus = c.marks.find('+') != std::string::npos;
    const bool hasRight = hasPlus || c.marks.find('~') != std::string::npos;
    // hasRight adds 0 or 1.
    listed += hasRight;
    std::string why;
    for (size_t i : order)
      if (c.marks[i] == '-') why += " took a '-' listing (" + sleevo::Utf16ToUtf8(c.candidates[i].Album) + ");";
    if (!order.empty()) {
      ++taken;
      const char first = c.marks[order[0]];
      // With marks "~-+" and order {2, 0}, the first taken is "+" and counts as right. With marks
      // "~-" and order {0}, there is no "+", so the "~" counts as right.
      right += first == '+' || (!hasPlus && first == '~');
      if (first == '~' && hasPlus) why += " a '~' listing ranks first;";
    }
    if (hasRight && order.empty() && !c.knownMiss) why += " the right album is listed but nothing is taken;";
    EXPECT_TRUE(why.empty()) << "line " << c.line << " (" << c.artist << " | " << c.album << "):" << why;
  }
  // Printed as a summary on every run; it does not affect the result.
  std::printf("%s: %zu cases, right album listed in %d, taken in %d, %d of the %d taken right\n", GetParam(),
              cases.size(), listed, right, right, taken);
}

// Runs the same check over both table files.
INSTANTIATE_TEST_SUITE_P(AlbumMatch, CatalogueTable, ::testing::Values("match_cases.txt", "match_cases_heldout.txt"));

using namespace std::chrono;

// Four threads book 100 turns at one fake instant against a gate of 20 turns per 60 seconds. The
// first 20 go at once, and each later turn is held until fewer than 20 lie within the last 60
// seconds, so the last turn lands at 240 seconds. This shows that concurrent Book calls neither
// lose nor double-book a slot.
TEST(RateGate, TurnsAreSpacedAsTheServiceAsksAcrossThreads) {
  TRateGate gate(20, seconds(60));
  // Book is handed the moment directly, so no real time passes and the expected times are exact.
  const TRateGate::TimePoint t0{};
  // Four threads book 25 turns each, all at the same (fake) moment.
  std::vector<TRateGate::TimePoint> turns;
  // Guards only the shared vector; the gate is called without any outside lock.
  std::mutex lock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        const auto turn = gate.Book(t0);
        std::lock_guard<std::mutex> g(lock);
        turns.push_back(turn);
      }
    });
  for (auto& t : threads) t.join();
  // Threads finish in any order, so the turns are sorted before their spacing is checked.
  std::sort(turns.begin(), turns.end());
  ASSERT_EQ(turns.size(), 100u);
  // The first 20 leave at once; any 21 turns span at least the window.
  EXPECT_EQ(turns[19], t0);
  EXPECT_EQ(turns[20], t0 + seconds(60));
  // Turns i through i+20 are 21 turns, which a limit of 20 per window must spread over at least 60
  // seconds.
  for (size_t i = 0; i + 20 < turns.size(); ++i) EXPECT_GE(turns[i + 20] - turns[i], seconds(60)) << i;
  EXPECT_EQ(turns.back(), t0 + seconds(240));
  // Once the window has passed, the next turn is at once again.
  EXPECT_EQ(gate.Book(t0 + seconds(1000)), t0 + seconds(1000));
}

// Now and Sleep are replaced so that sleeping only moves a fake clock forward; the clock then
// shows exactly how long each Wait held its caller.
TEST(RateGate, WaitsThroughItsClockHoldsOffAndEndsOnCancel) {
  TRateGate gate(2, milliseconds(5000));
  TRateGate::TimePoint now{};
  gate.Now = [&] { return now; };
  gate.Sleep = [&](TRateGate::Clock::duration d) { now += d; };
  gate.Wait(nullptr);
  gate.Wait(nullptr);
  // Two turns are allowed per window, so the first two waits do not sleep.
  EXPECT_EQ(now, TRateGate::TimePoint{});
  gate.Wait(nullptr);
  // The third wait sleeps out the whole 5-second window that the first two turns opened.
  EXPECT_EQ(now, TRateGate::TimePoint{} + milliseconds(5000));

  // While the hold lasts, Wait throws EGrabberError instead of sleeping through it.
  gate.HoldOff(now + seconds(30), "asked to wait");
  EXPECT_THROW(gate.Wait(nullptr), EGrabberError);
  now += seconds(30);
  // Once the clock reaches the end of the hold, Wait returns normally.
  EXPECT_NO_THROW(gate.Wait(nullptr));

  int asked = 0;
  // After Reset, two waits again go at once and the third has to wait.
  gate.Reset();
  gate.Wait(nullptr);
  gate.Wait(nullptr);
  // The cancel callback is polled during the wait and returns true on its fourth call, so Wait
  // throws EHttpCancelled instead of sleeping to the end.
  EXPECT_THROW(gate.Wait([&] { return ++asked > 3; }), EHttpCancelled);
  EXPECT_LT(now, TRateGate::TimePoint{} + seconds(40));  // the cancel ended the wait early

  // RetryAfterDelay reads the value as whole seconds. A plain non-negative number is used as it
  // is, capped at the maximum, so 99999999 gives 3600. An empty, negative, date or exponent value
  // gives the default of 7.
  for (const auto& [value, expected] : std::vector<std::pair<std::string, int>>{
           {"120", 120}, {"0", 0}, {"99999999", 3600}, {"", 7}, {"-5", 7},
           {"Wed, 21 Oct 2015 07:28:00 GMT", 7}, {"1e3", 7}}) {
    EXPECT_EQ(RetryAfterDelay(value, seconds(7), seconds(3600)).count(), expected) << value;
  }
}

}  // namespace
