// The plug-in's start-up and shut-down against cover.ini files, with the fake host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "grabbers/audio_site.h"
#include "grabbers/cover_art_archive.h"
#include "grabbers/deezer.h"
#include "grabbers/german_site.h"
#include "grabbers/itunes.h"
#include "grabbers/metal_site.h"
#include "grabbers/polish_site.h"
#include "platform/Application.h"
#include "ui/Config.h"
#include "ui/ImageForm.h"
#include "ui/Module.h"

namespace sleevo {
namespace {

using testing::PlayerFolder;

// Short names for the seven sites' identifiers, declared in the list order a fresh start is
// expected to show; the first four come from each grabber's kHost and the last three from its
// kSiteName.
const std::string A = TAudioSiteGrabber::kHost;
const std::string G = TGermanSiteGrabber::kHost;
const std::string M = TMetalSiteGrabber::kHost;
const std::string P = TPolishSiteGrabber::kHost;
const std::string C = TCoverArtArchiveGrabber::kSiteName;
const std::string I = TITunesGrabber::kSiteName;
const std::string D = TDeezerGrabber::kSiteName;

// Reads the labels of the settings form's site checklist in display order. Comparing this with
// SlotOrder checks that the list and the grabber slots were reordered together.
std::vector<std::string> SiteList() {
  std::vector<std::string> out;
  for (int i = 0; i < ConfigForm->lcbGrabbers.Count(); ++i) out.push_back(ConfigForm->lcbGrabbers.Item(i));
  return out;
}

// The site name of every registered grabber slot, taken in the order of Grabbers. This is the
// order in which the grabbers are actually held.
std::vector<std::string> SlotOrder() {
  std::vector<std::string> out;
  for (const TGrabberSlot& s : Grabbers) out.push_back(s.Grabber->SiteName());
  return out;
}

// Builds the [grabbers_order] section as the plug-in writes it: each site mapped to its zero-based
// place, with CRLF endings. For example {P, M} gives "[grabbers_order]\r\n" followed by P's name
// "=0" and M's name "=1". The same text serves as input for WriteIni and as the expected output
// after Quit.
std::string OrderSection(const std::vector<std::string>& sites) {
  std::string s = "[grabbers_order]\r\n";
  for (size_t i = 0; i < sites.size(); ++i) s += sites[i] + "=" + std::to_string(i) + "\r\n";
  return s;
}

TEST(PluginLifecycle, FreshFolderStartsWithDefaultsAndQuitWritesTheFile) {
  PlayerFolder player;
  player.Init();
  ASSERT_TRUE(PluginRunning());
  EXPECT_EQ(SiteList(), (std::vector<std::string>{A, G, M, P, C, I, D}));
  EXPECT_EQ(SlotOrder(), SiteList());
  for (const TGrabberSlot& s : Grabbers) EXPECT_EQ(s.Enabled, 1);
  // Without a Timer.Interval key the watcher period is 300. It stays stopped because Active
  // defaults to unticked.
  EXPECT_EQ(WatchTimer->Interval(), 300u);
  EXPECT_FALSE(WatchTimer->Enabled());
  EXPECT_EQ(CurrentFile, "no-file-selected");
  EXPECT_FALSE(ConfigForm->cbActive.Checked());
  EXPECT_FALSE(ConfigForm->cbGetFromNet.Checked());
  EXPECT_TRUE(ConfigForm->cbStatusBar.Checked());
  // The default covers folder reaches both the settings field and every grabber, so the grabbers
  // and the form agree from the start.
  EXPECT_EQ(ConfigForm->eCoverPath.Text(), DefaultCoversDir());
  for (const TGrabberSlot& s : Grabbers) EXPECT_EQ(s.Grabber->CoversPath(), DefaultCoversDir());

  // Docked into a titled frame that stays hidden, the post answered, the window hooked.
  TFakeFrame* frame = player.host.Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Title, "Cover");
  EXPECT_EQ(frame->Child, formCover);
  EXPECT_FALSE(frame->Visible);
  EXPECT_FALSE(formCover->Visible());
  // The array is left, top, right, bottom, as the Quit output below shows: left=0, top=230,
  // right=280, bottom=630.
  EXPECT_EQ(EmbedRect(), (std::array<int32_t, 4>{0, 230, 280, 630}));
  ASSERT_FALSE(player.host.Messages.empty());
  const THostMessage& last = player.host.Messages.back();
  EXPECT_TRUE(last.Posted);
  EXPECT_EQ(last.Message, 0x400u);
  EXPECT_EQ(last.LParam, 4321);
  EXPECT_TRUE(player.host.Subclassed());

  // Quit must undo the window hook before the file is checked. The [General] section then holds
  // only the frame rectangle, because no other option was changed.
  player.Quit();
  EXPECT_FALSE(player.host.Subclassed());
  EXPECT_EQ(player.Ini(),
            "[General]\r\ntop=230\r\nleft=0\r\nright=280\r\nbottom=630\r\n\r\n"
            "[grabbers]\r\n" + A + "=1\r\n" + G + "=1\r\n" + M + "=1\r\n" + P + "=1\r\n" + C + "=1\r\n" + I + "=1\r\n" + D + "=1\r\n\r\n" +
                OrderSection({A, G, M, P, C, I, D}));
  // blacklist.txt is created at shut-down even though none existed, written as an empty file.
  EXPECT_EQ(testing::ReadFile(player.SleevoFile("blacklist.txt")), "");
}

// One saved-order scenario. name becomes the test's suffix, order is appended raw after the
// section header, and expected is the list that must result and be written back.
struct OrderCase {
  const char* name;
  std::string order;  // [grabbers_order] lines
  std::vector<std::string> expected;
};

class SavedOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SavedOrder, IsRestoredAndWrittenBack) {
  const OrderCase& c = GetParam();
  PlayerFolder player;
  // Every case also unticks the German site, so the tests can check that its check mark travels
  // with it when it is reordered.
  player.WriteIni("[grabbers]\r\n" + G + "=0\r\n\r\n[grabbers_order]\r\n" + c.order);
  player.Init();
  EXPECT_EQ(SiteList(), c.expected);
  EXPECT_EQ(SlotOrder(), c.expected);
  // The German site stays unticked wherever it went, in the list and in its slot.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ConfigForm->lcbGrabbers.Checked(i), c.expected[i] != G);
    EXPECT_EQ(Grabbers[i].Enabled, c.expected[i] != G ? 1 : 0);
  }
  // On write-back, [grabbers] comes first because the file already had it. G=0 keeps its place at
  // the top, and the sites that were absent from the file follow in list order. [General] is
  // appended after it.
  player.Quit();
  std::string grabbers = "[grabbers]\r\n" + G + "=0\r\n";
  for (const std::string& s : c.expected)
    if (s != G) grabbers += s + "=1\r\n";
  EXPECT_EQ(player.Ini(), grabbers + "\r\n[General]\r\ntop=230\r\nleft=0\r\nright=280\r\nbottom=630\r\n\r\n" +
                              OrderSection(c.expected));
}

// The cases are traced against the default A,G,M,P,C,I,D. In "reversed", P=0, M=1, G=2, A=3 put
// those four first and C,I,D keep their order behind them. In "outOfRange", 7 lies past the last
// place (6), -5 is negative and x is no number, so all three are ignored. In "oneMoved", M=0 makes
// M and A trade places, giving M,G,A,P rather than shifting A and G down.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedOrder,
    ::testing::Values(
        OrderCase{"none", "", {A, G, M, P, C, I, D}},
        OrderCase{"reversed", A + "=3\r\n" + G + "=2\r\n" + M + "=1\r\n" + P + "=0\r\n", {P, M, G, A, C, I, D}},
        OrderCase{"secondLast", A + "=0\r\n" + G + "=3\r\n" + M + "=1\r\n" + P + "=2\r\n", {A, M, P, G, C, I, D}},
        OrderCase{"outOfRange", A + "=7\r\n" + G + "=-5\r\n" + P + "=x\r\n", {A, G, M, P, C, I, D}},
        OrderCase{"oneMoved", M + "=0\r\n", {M, G, A, P, C, I, D}},
        OrderCase{"fifthFirst",
                  C + "=0\r\n" + A + "=1\r\n" + G + "=2\r\n" + M + "=3\r\n" + P + "=4\r\n", {C, A, G, M, P, I, D}},
        OrderCase{"fifthMiddle",
                  P + "=0\r\n" + M + "=1\r\n" + C + "=2\r\n" + G + "=3\r\n" + A + "=4\r\n", {P, M, C, G, A, I, D}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Files written by the four- and five-site plug-ins: every saved order and a spread of check
// marks come back as they were, the sites those files did not know follow in their own order,
// ticked, and every site goes out again at its place.
TEST(PluginLifecycle, OlderFilesKeepEveryOrderAndGainTheNewSourcesLast) {
  // Runs once for files that knew four sites and once for files that knew five. Each pass tries
  // every ordering of the known sites.
  for (const std::vector<std::string>& known : {std::vector<std::string>{A, G, M, P}, {A, G, M, P, C}}) {
    std::vector<std::string> order = known;
    std::vector<std::string> added;
    for (const std::string& s : {C, I, D})
      if (std::find(known.begin(), known.end(), s) == known.end()) added.push_back(s);
    // next_permutation walks the orderings in sorted order, so starting from the sorted list
    // visits all of them. That is 24 for four sites and 120 for five, which is checked after the
    // loop.
    std::sort(order.begin(), order.end());
    int k = 0;
    do {
      SCOPED_TRACE(::testing::PrintToString(order));
      std::string grabbers = "[grabbers]\r\n";
      std::vector<bool> ticked;
      for (size_t i = 0; i < order.size(); ++i) {
        // A check-mark pattern that shifts with each permutation. For k=0, 7 is binary 111, so the
        // first three sites are ticked and the fourth is not. For k=1, 14 is binary 1110, so the
        // first site is unticked and the next three are ticked.
        ticked.push_back(((k + 1) * 7 >> i) & 1);
        grabbers += order[i] + "=" + (ticked.back() ? "1" : "0") + "\r\n";
      }
      PlayerFolder player;
      player.WriteIni(grabbers + "\r\n" + OrderSection(order));
      player.Init();
      std::vector<std::string> expected = order;
      expected.insert(expected.end(), added.begin(), added.end());
      EXPECT_EQ(SiteList(), expected);
      EXPECT_EQ(SlotOrder(), expected);
      for (size_t i = 0; i < expected.size(); ++i) {
        // Sites that the old file did not know are expected to start ticked.
        const bool tick = i < order.size() ? bool(ticked[i]) : true;
        EXPECT_EQ(ConfigForm->lcbGrabbers.Checked(int(i)), tick) << i;
        EXPECT_EQ(Grabbers[i].Enabled, tick ? 1 : 0) << i;
      }
      player.Quit();
      EXPECT_NE(player.Ini().find(OrderSection(expected)), std::string::npos) << player.Ini();
      for (const std::string& s : added) EXPECT_NE(player.Ini().find(s + "=1\r\n"), std::string::npos) << s;
      ++k;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(k, known.size() == 4 ? 24 : 120);
  }
}

TEST(PluginLifecycle, ActiveShowsWindowFrameAndWatcher) {
  PlayerFolder player;
  player.WriteIni("[General]\r\nActive=1\r\nStatusBar=0\r\nfront_back=false\r\n");
  player.Init();
  EXPECT_TRUE(formCover->Visible());
  EXPECT_TRUE(player.host.Frame()->Visible);
  EXPECT_TRUE(WatchTimer->Enabled());
  // StatusBar=0 hides the cover-path label and leaves the status panel's font black. With
  // front_back off, both the front and back labels are hidden.
  EXPECT_FALSE(formCover->lCoverPath.Visible());
  EXPECT_EQ(formCover->StatusPanel.Font().Color, clBlack);
  EXPECT_FALSE(formCover->lFront.Visible());
  EXPECT_FALSE(formCover->lBack.Visible());

  // Unticking Show cover hides all three; ticking it again brings them back.
  ConfigForm->cbActive.Click();
  EXPECT_FALSE(formCover->Visible());
  EXPECT_FALSE(player.host.Frame()->Visible);
  EXPECT_FALSE(WatchTimer->Enabled());
  ConfigForm->cbActive.Click();
  EXPECT_TRUE(formCover->Visible());
  EXPECT_TRUE(player.host.Frame()->Visible);
  EXPECT_TRUE(WatchTimer->Enabled());
}

TEST(PluginLifecycle, InactiveFrameStaysHiddenUntilShowCoverIsTicked) {
  PlayerFolder player;
  player.Init();
  EXPECT_FALSE(player.host.Frame()->Visible);
  EXPECT_FALSE(WatchTimer->Enabled());
  // Setting the box from code has the same effect as clicking it: the frame, the watcher and the
  // window all come up together.
  ConfigForm->cbActive.SetChecked(true);
  EXPECT_TRUE(player.host.Frame()->Visible);
  EXPECT_TRUE(WatchTimer->Enabled());
  EXPECT_TRUE(formCover->Visible());
}

// One Timer.Interval case: the text read from the file, the period the watcher runs with right
// after start-up, and the text stored after the first OK.
struct IntervalCase {
  const char* value;
  unsigned timer;      // the watcher's period after start-up
  const char* stored;  // Timer.Interval after the first OK
};

class TimerInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(TimerInterval, RunsAsReadUntilOkStoresTheLimitedValue) {
  const IntervalCase& c = GetParam();
  PlayerFolder player;
  player.WriteIni(std::string("[General]\r\nTimer.Interval=") + c.value + "\r\n");
  player.Init();
  EXPECT_EQ(WatchTimer->Interval(), c.timer);
  // The modal loop is replaced by a script that clicks Button1 and returns mrNone. The new value
  // is therefore stored by the button's handler, not by any modal result.
  headless::ModalScript = [](TForm& form) {
    static_cast<TConfigForm&>(form).Button1.Click();
    return mrNone;
  };
  ShowSettings();
  // After the dialog, the running watcher also uses the limited value, not only the file.
  EXPECT_EQ(std::string(c.stored), std::to_string(WatchTimer->Interval()));
  player.Quit();
  EXPECT_NE(player.Ini().find(std::string("Timer.Interval=") + c.stored + "\r\n"), std::string::npos) << player.Ini();
}

// As read, the value is used unchanged. After OK it is held to 200..2000: 100 becomes 200, 5000
// becomes 2000, and 450 stays 450. Text that is no number, and negative values, give the default
// 300 both at start-up and on OK.
INSTANTIATE_TEST_SUITE_P(Cases, TimerInterval,
                         ::testing::Values(IntervalCase{"100", 100, "200"}, IntervalCase{"5000", 5000, "2000"},
                                           IntervalCase{"450", 450, "450"}, IntervalCase{"abc", 300, "300"},
                                           IntervalCase{"-20", 300, "300"}));

TEST(PluginLifecycle, OkWritesGeneralOptionsInOrderAndCancelWritesNothing) {
  PlayerFolder player;
  // The comment line and the unknown debug key must survive: on OK the plug-in's keys are written
  // after the keys the file already has, in a fixed order.
  player.WriteIni("[General]\r\n# mine\r\nActive=1\r\ndebug=1\r\n");
  player.Init();
  EXPECT_TRUE(DebugEnabled);
  headless::ModalScript = [](TForm& form) {
    auto& c = static_cast<TConfigForm&>(form);
    c.cbFromtag.Click();
    c.eCoverPath.SetText("/srv/covers");
    return mrCancel;
  };
  ShowSettings();
  // Cancel keeps the ticks in effect but writes nothing and leaves the grabbers' folder.
  EXPECT_FALSE(ConfigForm->cbFromtag.Checked());
  EXPECT_EQ(Grabbers[0].Grabber->CoversPath(), DefaultCoversDir());
  EXPECT_EQ(ConfigForm->iniConfig.ReadString("General", "CoversDir", "none"), "none");

  // The second run only returns mrOk. It saves the state the cancelled run left in the form, so
  // the from-tag box stays unticked and the path stays /srv/covers. The grabbers get that folder
  // only now.
  headless::ModalScript = [](TForm&) { return mrOk; };
  formCover->Opcje1.Click();
  for (const TGrabberSlot& s : Grabbers) EXPECT_EQ(s.Grabber->CoversPath(), "/srv/covers");
  player.Quit();
  EXPECT_EQ(player.Ini(),
            "[General]\r\n# mine\r\nActive=1\r\ndebug=1\r\nTimer.Interval=300\r\nCoversDir=/srv/covers\r\n"
            "GetFromNet=0\r\nStatusBar=1\r\nfront_back=1\r\nLoadFolderJpg=1\r\nLoadFromTag=0\r\n"
            "top=230\r\nleft=0\r\nright=280\r\nbottom=630\r\n\r\n"
            "[grabbers]\r\n" + A + "=1\r\n" + G + "=1\r\n" + M + "=1\r\n" + P + "=1\r\n" + C + "=1\r\n" + I + "=1\r\n" + D + "=1\r\n\r\n" +
                OrderSection({A, G, M, P, C, I, D}));
}

TEST(PluginLifecycle, OldHostLeavesPluginDisabledAndWritesNoKey) {
  PlayerFolder player;
  const std::string saved =
      "[General]\r\nActive=1\r\ntop=10\r\nleft=20\r\nright=300\r\nbottom=500\r\n\r\n[grabbers_order]\r\n" + P + "=0\r\n";
  player.WriteIni(saved);
  // A host version below the one the plug-in accepts: start-up leaves every part of the plug-in
  // switched off.
  player.host.Version = 0x2899;
  player.Init();
  EXPECT_FALSE(PluginRunning());
  EXPECT_FALSE(ConfigForm->cbActive.Checked());
  EXPECT_FALSE(ConfigForm->cbActive.Enabled());
  EXPECT_FALSE(WatchTimer->Enabled());
  EXPECT_TRUE(Grabbers.empty());
  EXPECT_EQ(player.host.Frame(), nullptr);
  EXPECT_FALSE(player.host.Subclassed());
  EXPECT_FALSE(formCover->Visible());

  // On a disabled plug-in, the settings command shows this warning box instead of the dialog.
  ShowSettings();
  ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u);
  EXPECT_EQ(headless::Record().MessageBoxes[0].Text, "To use this plugin you must install newer winamp ( >= 2.90)");
  EXPECT_EQ(headless::Record().MessageBoxes[0].Caption, "Wrong Winamp Version!");
  EXPECT_EQ(headless::Record().MessageBoxes[0].Flags, 0x30u);

  // Quit leaves cover.ini byte for byte as it was read, including the rectangle and the order
  // section. blacklist.txt is still written.
  player.Quit();
  EXPECT_EQ(player.Ini(), saved);
  EXPECT_TRUE(FileExists(player.SleevoFile("blacklist.txt")));
}

TEST(PluginLifecycle, NoHostWindowDisablesThePlugin) {
  PlayerFolder player;
  player.host.HasWindow = false;
  player.Init();
  EXPECT_FALSE(PluginRunning());
  // With no host window, no version can be asked, and 0 is recorded.
  EXPECT_EQ(ConfigForm->WinampVersion, 0);
}

TEST(PluginLifecycle, FrameRectangleAsTheHostKeptItIsSaved) {
  PlayerFolder player;
  player.WriteIni("[General]\r\ntop=-40\r\nleft=15\r\nright=abc\r\nbottom=900\r\n");
  player.Init();
  // left=15 and top=-40 are used as read, including the negative value. right=abc is no number, so
  // the default 280 is used. bottom=900 is kept.
  EXPECT_EQ(EmbedRect(), (std::array<int32_t, 4>{15, -40, 280, 900}));
  // The host moves the frame after start-up. Quit saves the frame's rectangle as the host holds
  // it, not the rectangle read from the file.
  player.host.MoveFrame(100, 50, 427, 504);
  player.Quit();
  const std::string ini = player.Ini();
  EXPECT_TRUE(ini.starts_with("[General]\r\ntop=50\r\nleft=100\r\nright=427\r\nbottom=504\r\n\r\n[grabbers]")) << ini;
}

TEST(PluginLifecycle, NegativeAnswerToThePluginMessageIsNotPosted) {
  PlayerFolder player;
  player.host.PluginMessageAnswer = -1;
  player.Init();
  // With a negative answer nothing is posted at all; a post happens only after a usable answer.
  for (const THostMessage& m : player.host.Messages) EXPECT_FALSE(m.Posted);
}

TEST(PluginLifecycle, ShowCoverCommandThroughTheSubclass) {
  PlayerFolder player;
  player.Init();
  // A non-zero high word: passed on, nothing else.
  EXPECT_EQ(player.host.Deliver(0x111, (1u << 16) | 39999u, 0), 7);
  EXPECT_EQ(player.host.HandledByHost.size(), 1u);
  EXPECT_FALSE(formCover->Visible());
  EXPECT_FALSE(player.host.Frame()->Visible);

  // With a zero high word the same value shows the window and the frame and starts the watcher. It
  // does not tick Show cover, so nothing about Active is saved.
  EXPECT_EQ(player.host.Deliver(0x111, 39999, 0), 7);
  EXPECT_EQ(player.host.HandledByHost.size(), 2u);
  EXPECT_TRUE(formCover->Visible());
  EXPECT_TRUE(player.host.Frame()->Visible);
  EXPECT_TRUE(WatchTimer->Enabled());
  EXPECT_FALSE(ConfigForm->cbActive.Checked());

  // The host hid its frame; the command shows it again although the window is still visible.
  player.host.ShowFrame(player.host.Frame(), false);
  player.host.Deliver(0x111, 39999, 0);
  EXPECT_TRUE(player.host.Frame()->Visible);

  EXPECT_TRUE(headless::Record().MessageBoxes.empty());
  // A different message carrying the same value opens a box reading "menu". It too is passed on,
  // which brings the count to four after four deliveries.
  player.host.Deliver(0x112, 39999, 0);
  ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u);
  EXPECT_EQ(headless::Record().MessageBoxes[0].Text, "menu");
  EXPECT_EQ(player.host.HandledByHost.size(), 4u);
}

TEST(PluginLifecycle, CloseCommandHidesWindowAndStoresActiveOff) {
  PlayerFolder player;
  player.WriteIni("[General]\r\nActive=1\r\n");
  player.Init();
  // Unlike the show command, closing from the cover menu writes Active=0 into the settings at
  // once, before any shut-down.
  formCover->mShow.Click();
  EXPECT_FALSE(formCover->Visible());
  EXPECT_FALSE(player.host.Frame()->Visible);
  EXPECT_FALSE(WatchTimer->Enabled());
  EXPECT_FALSE(ConfigForm->cbActive.Checked());
  EXPECT_EQ(ConfigForm->iniConfig.ReadString("General", "Active", ""), "0");
}

TEST(PluginLifecycle, DefaultPictureIsLoadedWithoutBecomingTheShownFile) {
  PlayerFolder player;
  player.WriteDefaultPicture();
  player.Init();
  // The default picture is looked for in the plug-in folder under this fixed name.
  EXPECT_EQ(DefaultCoverFile, player.SleevoFile("audioCover.jpg"));
  EXPECT_TRUE(formCover->iCover.HasPicture());
  EXPECT_EQ(formCover->iCover.PictureWidth(), 40);
  // The picture is drawn, but no file is recorded as shown. Commands that act on the shown cover
  // therefore see nothing.
  EXPECT_EQ(formCover->ShownCoverFile(), "");
}

TEST(PluginLifecycle, MissingDefaultPictureLeavesBlackWindowAndStartUpGoesOn) {
  PlayerFolder player;
  player.Init();
  EXPECT_FALSE(formCover->iCover.HasPicture());
  // With no default picture the image area is left black, and start-up still goes on to hook the
  // window and register all seven grabbers.
  EXPECT_EQ(formCover->iCover.Color(), clBlack);
  EXPECT_TRUE(player.host.Subclassed());
  EXPECT_EQ(Grabbers.size(), 7u);
}

TEST(PluginLifecycle, UnwritableSettingsFileDoesNotStopShutDown) {
  PlayerFolder player;
  player.Init();
  // The folder vanished while the player ran: neither file can be written.
  std::string log;
  // Flush failures are collected here instead of stopping Quit. The log must name cover.ini, and
  // since the folder is gone no file can appear.
  ConfigForm->iniConfig.OnFlushError = [&log](const std::string& e) { log += e; };
  testing::RunCommand("rm -rf '" + player.SleevoDir() + "'");
  player.Quit();
  EXPECT_NE(log.find("cover.ini"), std::string::npos) << log;
  EXPECT_FALSE(FileExists(player.SleevoFile("cover.ini")));
}

TEST(PluginLifecycle, BlacklistIsLoadedClearedAndSaved) {
  PlayerFolder player;
  // The file mixes CRLF, an empty line, a lone CR and a lone LF. Each of these ends a line, and
  // the empty line is kept as an entry.
  WriteFileAtomic(player.SleevoFile("blacklist.txt"), "alpha - beta-front\r\n\r\nGAMMA - DELTA-BACK\rX - Y-FRONT\n");
  player.Init();
  EXPECT_EQ(ConfigForm->Blacklist.Entries(),
            (std::vector<std::string>{"alpha - beta-front", "", "GAMMA - DELTA-BACK", "X - Y-FRONT"}));
  // The lookup ignores case: the upper-case key finds the lower-case entry at 0.
  EXPECT_EQ(ConfigForm->Blacklist.IndexOf("ALPHA - BETA-FRONT"), 0);
  player.Quit();
  // Written back with CRLF after every entry, whatever endings the file had.
  EXPECT_EQ(testing::ReadFile(player.SleevoFile("blacklist.txt")),
            "alpha - beta-front\r\n\r\nGAMMA - DELTA-BACK\r\nX - Y-FRONT\r\n");

  PlayerFolder again;
  WriteFileAtomic(again.SleevoFile("blacklist.txt"), "A - B-FRONT\r\n");
  again.host.Version = 0x1000;  // saved on a disabled plug-in too
  again.Init();
  // Button3 empties the list in memory only. The file keeps its old text until Quit writes the
  // empty list.
  ConfigForm->Button3.Click();
  EXPECT_EQ(ConfigForm->Blacklist.Count(), 0);
  EXPECT_EQ(testing::ReadFile(again.SleevoFile("blacklist.txt")), "A - B-FRONT\r\n");  // only at shut-down
  again.Quit();
  EXPECT_EQ(testing::ReadFile(again.SleevoFile("blacklist.txt")), "");
}

}  // namespace
}  // namespace sleevo

namespace sleevo {
namespace {

TEST(PluginLifecycle, RegisteredGrabbersReachTheWindowFromTheirThread) {
  testing::PlayerFolder player;
  player.Init();
  // Slot 2's grabber, driven from a worker thread the way a running search would drive it.
  TCustomAudioCoverGrabber& g = *Grabbers[2].Grabber;
  g.SetArtist("Alpha");
  g.SetAlbum("Beta");
  // Registration gives the grabber the plug-in's temporary folder.
  EXPECT_EQ(g.TempPath(), TempDir);
  std::atomic<bool> done{false};
  bool gaugeShown = false;
  std::string downloading;
  std::thread worker([&] {
    CurrentGrabber = &g;
    g.AddLog("asking the site");
    g.OnSearching(g);
    // This is read on the worker right after OnSearching returns. The test therefore expects the
    // callback to have reached the window by then, with the main thread handling it inside
    // WaitWhileHandling.
    gaugeShown = formCover->gauge1.Visible();
    g.OnDownloadingBack(g);
    downloading = formCover->gauge1.Text();
    g.OnFinished(g);
    done = true;
  });
  // Keeps the main thread handling queued work until the worker finishes. Without this, the
  // worker's window updates would have nothing to run them.
  Application::WaitWhileHandling([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(gaugeShown);
  EXPECT_EQ(downloading, "Downloading back 0%");
  EXPECT_FALSE(formCover->gauge1.Visible());
  EXPECT_EQ(formCover->log.Lines().back(), "asking the site");
}

}  // namespace
}  // namespace sleevo
