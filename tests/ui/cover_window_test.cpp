// The cover window: showing pictures, the download thread's progress messages, the log and the
// menu; and the full-screen view that follows it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "WindowsFixture.h"
#include "common/TestUtil.h"
#include "platform/Application.h"
#include "platform/Picture.h"

namespace sleevo {
namespace {

using testing::PluginWindows;

// Writes a w x h JPEG of one flat colour at quality 80 and returns its path; writing the same name
// again replaces the file, which the reload checks rely on.
std::string WritePicture(const testing::TempDir& dir, const std::string& name, int w, int h) {
  TBitmap b;
  b.Width = w;
  b.Height = h;
  b.Pixels.assign(static_cast<size_t>(w) * h, 0x336699);
  const std::string path = dir.file(name);
  SaveJpegFile(b, path, 80);
  return path;
}

// Checks the design-time layout: size, label places, the log hidden and seeded with one line, the
// gauge inside the status panel, and the menu's visible captions in order, with separators as "-".
TEST(CoverWindow, ControlsStandWhereTheyBelong) {
  PluginWindows w;
  TformCover& f = *formCover;
  EXPECT_EQ(f.Caption(), "Cover");
  EXPECT_EQ(f.ClientWidth(), 327);
  EXPECT_EQ(f.ClientHeight(), 454);
  EXPECT_EQ(f.lFront.Bounds(), (TRect{261, 7, 26, 13}));
  EXPECT_EQ(f.lBack.Bounds(), (TRect{293, 7, 22, 13}));
  EXPECT_EQ(f.log.Lines(), (std::vector<std::string>{"log"}));
  EXPECT_FALSE(f.log.Visible());
  EXPECT_FALSE(f.gauge1.Visible());
  EXPECT_EQ(f.gauge1.Parent(), &f.StatusPanel);
  EXPECT_EQ(f.lCoverPath.Font().Charset, 238);
  EXPECT_EQ(f.CoverMenu.VisibleCaptions(), (std::vector<std::string>{"Front", "Back", "Fullscreen", "Search in internet", "-", "Edit", "Attach cover to track", "Delete", "-", "Options", "Close"}));
}

TEST(CoverWindow, ControlsFollowTheFrameByTheirAnchors) {
  // The host sizes the docked window to its frame: 280 x 400 less the frame's borders.
  PluginWindows w;
  TformCover& f = *formCover;
  // Shrinking by 55 x 78 from 327 x 454: the right-anchored labels keep their distance from the
  // right edge (261 - 55 = 206), the bottom-anchored status panel moves up (436 - 78 = 358), and
  // the image fills the whole client area.
  f.SetBounds(0, 0, 272, 376);
  EXPECT_EQ(f.iCover.Bounds(), (TRect{0, 0, 272, 376}));
  EXPECT_EQ(f.lFront.Bounds(), (TRect{206, 7, 26, 13}));
  EXPECT_EQ(f.lBack.Bounds(), (TRect{238, 7, 22, 13}));
  EXPECT_EQ(f.StatusPanel.Bounds(), (TRect{0, 358, 272, 18}));
  EXPECT_EQ(f.gauge1.Bounds(), (TRect{0, 0, 272, 18}));
  EXPECT_EQ(f.log.Bounds(), (TRect{1, 251, 270, 83}));
  // Back at the design size, the anchored controls return exactly to their first bounds, so the
  // round trip does not wear down the anchor offsets.
  f.SetBounds(0, 0, 327, 454);
  EXPECT_EQ(f.lFront.Bounds(), (TRect{261, 7, 26, 13}));
  EXPECT_EQ(f.StatusPanel.Bounds(), (TRect{0, 436, 327, 18}));
}

TEST(CoverWindow, ShowPictureLoadsOnlyNewExistingFiles) {
  PluginWindows w;
  testing::TempDir dir;
  const std::string a = WritePicture(dir, "a.jpg", 50, 40);
  const std::string b = WritePicture(dir, "b.jpg", 60, 40);
  formCover->ShowPicture(a);
  // ShowPicture hands the load to the picture thread, and WaitForPicture blocks until it is done,
  // so every check here follows a wait.
  formCover->WaitForPicture();
  EXPECT_EQ(formCover->ShownCoverFile(), a);
  formCover->WaitForPicture();
  EXPECT_EQ(formCover->iCover.PictureWidth(), 50);
  // An empty path and a missing file are both ignored: the shown file stays a.
  formCover->ShowPicture("");
  formCover->WaitForPicture();
  formCover->ShowPicture(dir.file("none.jpg"));
  formCover->WaitForPicture();
  EXPECT_EQ(formCover->ShownCoverFile(), a);

  // Same path again: nothing happens, even when the file changed meanwhile; ReloadPicture
  // picks up the change.
  WritePicture(dir, "a.jpg", 70, 40);
  formCover->ShowPicture(a);
  formCover->WaitForPicture();
  EXPECT_EQ(formCover->iCover.PictureWidth(), 50);
  // The new width is there as soon as ReloadPicture returns, with no wait.
  formCover->ReloadPicture();
  EXPECT_EQ(formCover->iCover.PictureWidth(), 70);

  // A broken file: the error is reported, the path is taken, the old picture stays.
  std::vector<std::string> errors;
  // Collects reported errors for counting; the handler is cleared at the end so later tests run
  // without it.
  Application::OnError = [&errors](const std::string& message, bool) { errors.push_back(message); };
  const std::string bad = dir.write("bad.jpg", "garbage");
  formCover->ShowPicture(bad);
  formCover->WaitForPicture();
  // The broken file still becomes the shown path, yet it raises only one error and the 70-pixel
  // picture stays on screen.
  EXPECT_EQ(formCover->ShownCoverFile(), bad);
  formCover->WaitForPicture();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(formCover->iCover.PictureWidth(), 70);
  // A different valid path after the failure loads normally.
  formCover->ShowPicture(b);
  formCover->WaitForPicture();
  EXPECT_EQ(formCover->iCover.PictureWidth(), 60);
  Application::OnError = nullptr;
}

TEST(CoverWindow, AViewGrownPastItsPictureHasItDecodedAgainOnThePictureThread) {
  PluginWindows w;
  testing::TempDir dir;
  const std::string big = WritePicture(dir, "big.jpg", 1600, 1600);
  // In a 200 x 200 view the 1600-pixel JPEG is decoded smaller, which the assert below requires.
  formCover->iCover.SetBounds(0, 0, 200, 200);
  formCover->ShowPicture(big);
  formCover->WaitForPicture();
  const int small = formCover->iCover.Picture().Width;
  ASSERT_LT(small, 1600);
  // Growing the view past the decoded size queues a fuller decode instead of decoding during the
  // resize.
  formCover->iCover.SetBounds(0, 0, 900, 900);
  // Asked for, not decoded here: the smaller picture shows meanwhile.
  EXPECT_TRUE(formCover->PicturePending());
  EXPECT_EQ(formCover->iCover.Picture().Width, small);
  formCover->WaitForPicture();
  EXPECT_GT(formCover->iCover.Picture().Width, small);
  EXPECT_EQ(formCover->ShownCoverFile(), big);
}

TEST(CoverWindow, TheDefaultPictureIsDecodedOnceAndKeptUntilItsFileChanges) {
  PluginWindows w;
  testing::TempDir dir;
  const std::string saved = DefaultCoverFile;
  DefaultCoverFile = WritePicture(dir, "audioCover.jpg", 120, 90);
  // The first load reads and decodes the default cover.
  ASSERT_TRUE(formCover->LoadPictureDirectly(DefaultCoverFile));
  // Clearing the image makes the next load put a picture back, which must come without reading the
  // file again.
  formCover->iCover.Clear();
  const uint64_t before = FileAccessCount();
  ASSERT_TRUE(formCover->LoadPictureDirectly(DefaultCoverFile));
  EXPECT_EQ(FileAccessCount() - before, 1u);  // one look at its size and time, no read
  EXPECT_EQ(formCover->iCover.PictureWidth(), 120);
  // Rewriting the file changes its size and time, so the next load decodes it afresh and the width
  // becomes 150.
  WritePicture(dir, "audioCover.jpg", 150, 90);
  ASSERT_TRUE(formCover->LoadPictureDirectly(DefaultCoverFile));
  EXPECT_EQ(formCover->iCover.PictureWidth(), 150);
  // Restores the global so that later tests see the path they started with.
  DefaultCoverFile = saved;
}

TEST(CoverWindow, ProgressPositionRoundsHalvesToEvenAndTakesLengthUnsigned) {
  // Traced cases: 125/1000 is 12.5 and goes to the even 12, 135/1000 is 13.5 and goes to 14, 1/8
  // is 12.5 and gives 12, 2/3 gives 67, and 5/1 gives 500, past the bar's range.
  struct Case {
    int64_t read, length;
    int position;
  } cases[] = {{450, 1000, 45}, {125, 1000, 12}, {135, 1000, 14}, {1, 3, 33}, {2, 3, 67},
               {1000, 1000, 100}, {0, 1, 0}, {0, -1, 0}, {5, 1, 500}, {1, 8, 12}};
  for (const Case& c : cases)
    EXPECT_EQ(GrabberProgressPosition(c.read, c.length), c.position) << c.read << "/" << c.length;
  // Without a length (1) every read is far above 100: the bar keeps its value.
  PluginWindows w;
  formCover->gauge1.SetPosition(30);
  // A length of 1 turns 700 bytes into 70000, and the gauge ignores a position that far above its
  // maximum, keeping 30.
  formCover->gauge1.SetPosition(GrabberProgressPosition(700, 1));
  EXPECT_EQ(formCover->gauge1.Position(), 30);
}

// Serves one response with a Content-Length of 1000 in two parts, 450 bytes first.
class SlowServer {
public:
  // Binds a loopback socket to port 0 so the system picks a free port, reads that port back with
  // getsockname, and serves one connection on its own thread.
  SlowServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowServer() {
    // Shutting down the listening socket lets a thread still waiting in accept return, so the join
    // does not hang when no client ever connected.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

private:
  void Serve() {
    // Only the first connection is served; a failed accept ends the thread at once.
    const int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string request;
    char buf[1024];
    // Reads until the blank line that ends the HTTP headers, or until the peer closes or fails;
    // the request itself is not parsed.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    // 450 of the 1000 announced body bytes go first, so the first progress event reads 45%.
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(450, 'x');
    // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in the test process.
    send(c, head.data(), head.size(), MSG_NOSIGNAL);
    // The pause makes the client report the first part on its own before the other 550 bytes
    // arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string rest(550, 'y');
    send(c, rest.data(), rest.size(), MSG_NOSIGNAL);
    close(c);
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(CoverWindow, GrabberEventsFromAnotherThreadDriveTheProgressBar) {
  PluginWindows w;
  // This thread becomes the GUI thread and runs WaitWhileHandling below until the download thread
  // sets done.
  Application::SetGuiThread();
  SlowServer server;
  TCustomAudioCoverGrabber& g = *Grabbers[0].Grabber;
  // The slash in the artist shows as "-" in the searching text checked below.
  g.SetArtist("Alpha/Omega");
  g.SetAlbum("Beta");
  TformCover* window = formCover;
  std::vector<std::string> seen;
  // Each packet the HTTP client reads updates the bar and records its text, so seen holds the
  // percentages in arrival order.
  g.HTTP.OnPacketRead = [&](THttpClient&) {
    window->GrabberPacketRead();
    seen.push_back(window->gauge1.Text());
  };
  std::string searching;
  bool visibleWhileSearching = false, visibleAfter = true;
  std::string error;
  std::atomic<bool> done{false};
  std::thread download([&] {
    CurrentGrabber = &g;
    window->GrabberSearching(g);
    searching = window->gauge1.Text();
    visibleWhileSearching = window->gauge1.Visible();
    window->GrabberDownloadingFront(g);
    try {
      // Catching here lets the thread always reach GrabberFinished and set done; an escaping
      // exception would leave the wait below without an end.
      g.HTTP.ExecuteURL("http://127.0.0.1:" + std::to_string(server.port()) + "/front.jpg");
    } catch (const std::exception& e) {
      error = e.what();
    }
    window->GrabberFinished(g);
    visibleAfter = window->gauge1.Visible();
    done = true;
  });
  // Runs pending GUI work on this thread until the download reports done; the join then only reaps
  // a finished thread.
  Application::WaitWhileHandling([&] { return done.load(); });
  download.join();
  ASSERT_EQ(error, "");
  EXPECT_EQ(searching, "Searching for... [Alpha-Omega - Beta] on " + g.SiteName() + " ");
  EXPECT_TRUE(visibleWhileSearching);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "Downloading front 45%");
  EXPECT_EQ(seen.back(), "Downloading front 100%");
  EXPECT_FALSE(visibleAfter);
  // Finishing clears the prefix as well as hiding the bar.
  EXPECT_EQ(formCover->gauge1.Prefix(), "");
}

TEST(CoverWindow, DownloadingBackResetsTheBar) {
  PluginWindows w;
  TCustomAudioCoverGrabber& g = *Grabbers[1].Grabber;
  CurrentGrabber = &g;
  formCover->GrabberSearching(g);
  formCover->gauge1.SetPosition(80);
  // Starting the back download puts the bar from 80 back to 0 under the back prefix.
  formCover->GrabberDownloadingBack(g);
  EXPECT_EQ(formCover->gauge1.Text(), "Downloading back 0%");
}

TEST(CoverWindow, LogIsToggledOnlyWithShiftCtrlAltOrTheHiddenItem) {
  PluginWindows w;
  TImage& image = formCover->iCover;
  // Left clicks with no modifiers or with only some of Shift, Ctrl and Alt leave the log hidden.
  for (uint8_t shift : {uint8_t(0), uint8_t(ssShift), uint8_t(ssShift | ssCtrl), uint8_t(ssCtrl | ssAlt)}) {
    image.MouseUp(TMouseButton::mbLeft, shift, 5, 5);
    EXPECT_FALSE(formCover->log.Visible()) << int(shift);
  }
  // Shift, Ctrl and Alt together show the log, here with the right button.
  image.MouseUp(TMouseButton::mbRight, ssShift | ssCtrl | ssAlt, 5, 5);
  EXPECT_TRUE(formCover->log.Visible());
  // The hidden menu item hides it again.
  formCover->log1.Click();
  EXPECT_FALSE(formCover->log.Visible());

  // LogLine adds only while DebugEnabled is set: "quiet" is dropped and "loud" follows the seeded
  // "log".
  DebugEnabled = false;
  LogLine("quiet");
  DebugEnabled = true;
  LogLine("loud");
  DebugEnabled = false;
  EXPECT_EQ(formCover->log.Lines(), (std::vector<std::string>{"log", "loud"}));
}

TEST(CoverWindow, OptionsRunSaveSettingsOnlyOnOk) {
  PluginWindows w;
  int saves = 0;
  SaveSettingsProc = [&] { ++saves; };
  // The first run has no modal script; the second clicks Button1 inside the modal loop, and only
  // that run leads to the one save, even though its script returns mrNone.
  formCover->Opcje1.Click();
  headless::ModalScript = [](TForm& f) {
    static_cast<TConfigForm&>(f).Button1.Click();
    return mrNone;
  };
  formCover->Opcje1.Click();
  SaveSettingsProc = nullptr;
  EXPECT_EQ(saves, 1);
  // Both runs showed the settings dialog modally.
  EXPECT_EQ(headless::Record().ModalForms, (std::vector<std::string>{"ConfigForm", "ConfigForm"}));
}

TEST(FullScreen, CheckMarkFollowsTheViewWhicheverWayItOpensOrCloses) {
  PluginWindows w;
  testing::TempDir dir;
  const std::string front = WritePicture(dir, "front.jpg", 300, 300);
  const std::string back = WritePicture(dir, "back.jpg", 1600, 1600);
  TMenuItem& item = formCover->Fullscreen1;
  TfrmFullScreen& view = *frmFullScreen;
  EXPECT_EQ(view.Caption(), "Fullscreen cover");
  EXPECT_EQ(view.Bounds(), (TRect{0, 0, 1024, 768}));

  // Nothing shown yet: the load fails, the user is told, the view stays closed.
  formCover->iCoverDblClick();
  formCover->WaitForFullScreen();
  EXPECT_FALSE(view.Visible());
  EXPECT_FALSE(item.Checked());
  ASSERT_EQ(headless::Record().MessageBoxes.size(), 1u);

  formCover->ShowPicture(front);
  formCover->WaitForPicture();
  formCover->iCover.DblClick();
  // Decoded on the picture thread: the view opens when its picture is ready.
  EXPECT_TRUE(formCover->FullScreenPending());
  EXPECT_FALSE(view.Visible());
  formCover->WaitForFullScreen();
  EXPECT_TRUE(view.Visible());
  EXPECT_TRUE(item.Checked());
  // 300 x 300 centred on 1024 x 768 with no upscaling: (1024 - 300) / 2 = 362, (768 - 300) / 2 =
  // 234.
  EXPECT_EQ(view.cover.DestRect(), (TRect{362, 234, 300, 300}));

  // Following the cover window while open, with the old picture until the new one is ready.
  formCover->ShowPicture(back);
  // The cover window's picture is done first; the full-screen copy changes only after
  // WaitForFullScreen.
  formCover->WaitForPicture();
  EXPECT_EQ(view.cover.DestRect(), (TRect{362, 234, 300, 300}));
  formCover->WaitForFullScreen();
  // The 1600 square is scaled to the height of 768 and centred: (1024 - 768) / 2 = 128.
  EXPECT_EQ(view.cover.DestRect(), (TRect{128, 0, 768, 768}));

  // Enter, space and a letter leave the view open; only Escape (27) closes it.
  for (char key : {'\r', ' ', 'a'}) {
    view.KeyPress(key);
    EXPECT_TRUE(view.Visible());
  }
  view.KeyPress(27);
  EXPECT_FALSE(view.Visible());
  EXPECT_FALSE(item.Checked());

  item.Click();  // the menu command opens it
  formCover->WaitForFullScreen();
  EXPECT_TRUE(item.Checked());
  // Double-clicking the view closes it and unticks the menu item.
  view.cover.DblClick();
  EXPECT_FALSE(view.Visible());
  EXPECT_FALSE(item.Checked());

  item.Click();
  formCover->WaitForFullScreen();
  item.Click();  // and closes it again
  EXPECT_FALSE(view.Visible());
  EXPECT_FALSE(item.Checked());
  // The view keeps the cover menu the fixture gave it, through every open and close.
  EXPECT_EQ(view.cover.PopupMenu(), &formCover->CoverMenu);
}

}  // namespace
}  // namespace sleevo
