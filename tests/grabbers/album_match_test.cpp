// The match check of the documented sources and the per-service request limit, without a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "grabbers/AlbumMatch.h"
#include "grabbers/RateGate.h"
#include "grabbers/ServiceGrabber.h"
#include "support/sysutils.h"

namespace {

std::u16string U(const char* utf8) { return sleevo::Utf8ToUtf16(utf8); }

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
  for (const auto& c : cases) {
    EXPECT_EQ(MatchKey(U(c.a), true) == MatchKey(U(c.b), true), c.same) << c.a << " / " << c.b;
  }
  // Without dropEdition the edition stays part of the name.
  EXPECT_NE(MatchKey(u"Abbey Road (Deluxe Edition)", false), MatchKey(u"Abbey Road", false));
  EXPECT_EQ(MatchKey(u"  ", true), u"");
}

TEST(AlbumMatch, RanksTheExactAlbumThenAlbumsThenTheLargerPicture) {
  using K = TReleaseKind;
  const auto C = [](const char* artist, const char* album, K kind = K::Album, int size = 1000) {
    return TMatchCandidate{U(artist), U(album), kind, size};
  };
  struct {
    const char* name;
    std::vector<TMatchCandidate> candidates;
    const char* artist;
    const char* album;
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RankMatches(c.candidates, U(c.artist), U(c.album)), c.expected) << c.name;
  }
}

using namespace std::chrono;

TEST(RateGate, TurnsAreSpacedAsTheServiceAsksAcrossThreads) {
  TRateGate gate(20, seconds(60));
  const TRateGate::TimePoint t0{};
  // Four threads book 25 turns each, all at the same (fake) moment.
  std::vector<TRateGate::TimePoint> turns;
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
  std::sort(turns.begin(), turns.end());
  ASSERT_EQ(turns.size(), 100u);
  // The first 20 leave at once; any 21 turns span at least the window.
  EXPECT_EQ(turns[19], t0);
  EXPECT_EQ(turns[20], t0 + seconds(60));
  for (size_t i = 0; i + 20 < turns.size(); ++i) EXPECT_GE(turns[i + 20] - turns[i], seconds(60)) << i;
  EXPECT_EQ(turns.back(), t0 + seconds(240));
  // Once the window has passed, the next turn is at once again.
  EXPECT_EQ(gate.Book(t0 + seconds(1000)), t0 + seconds(1000));
}

TEST(RateGate, WaitsThroughItsClockHoldsOffAndEndsOnCancel) {
  TRateGate gate(2, milliseconds(5000));
  TRateGate::TimePoint now{};
  gate.Now = [&] { return now; };
  gate.Sleep = [&](TRateGate::Clock::duration d) { now += d; };
  gate.Wait(nullptr);
  gate.Wait(nullptr);
  EXPECT_EQ(now, TRateGate::TimePoint{});
  gate.Wait(nullptr);
  EXPECT_EQ(now, TRateGate::TimePoint{} + milliseconds(5000));

  gate.HoldOff(now + seconds(30), "asked to wait");
  EXPECT_THROW(gate.Wait(nullptr), EGrabberError);
  now += seconds(30);
  EXPECT_NO_THROW(gate.Wait(nullptr));

  int asked = 0;
  gate.Reset();
  gate.Wait(nullptr);
  gate.Wait(nullptr);
  EXPECT_THROW(gate.Wait([&] { return ++asked > 3; }), EHttpCancelled);
  EXPECT_LT(now, TRateGate::TimePoint{} + seconds(40));  // the cancel ended the wait early

  for (const auto& [value, expected] : std::vector<std::pair<std::string, int>>{
           {"120", 120}, {"0", 0}, {"99999999", 3600}, {"", 7}, {"-5", 7},
           {"Wed, 21 Oct 2015 07:28:00 GMT", 7}, {"1e3", 7}}) {
    EXPECT_EQ(RetryAfterDelay(value, seconds(7), seconds(3600)).count(), expected) << value;
  }
}

}  // namespace
