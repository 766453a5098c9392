// The toolkit's controls keep their state by their own rules, and messages from other threads
// reach the GUI thread synchronously.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Menu.h"
#include "platform/headless/Headless.h"

namespace sleevo {
namespace {

// Only a change of state runs OnClick: clearing the already clear box runs nothing, the second
// SetChecked(true) runs nothing, and Click toggles true to false and runs it, so two runs in all.
TEST(Controls, CheckBoxRunsItsHandlerOnEveryChangeOnly) {
  TCheckBox box(nullptr, "cb");
  int clicks = 0;
  box.OnClick = [&] { ++clicks; };
  box.SetChecked(false);
  EXPECT_EQ(clicks, 0);
  box.SetChecked(true);
  box.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  box.Click();
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(clicks, 2);
}

TEST(Controls, CheckListBoxExchangeMovesCheckMarksAndSelection) {
  TCheckListBox list(nullptr, "lcb");
  list.Add("a", true);
  list.Add("b", false);
  list.Add("c", true);
  list.SetItemIndex(0);
  // The swap carries each item's check mark with it, and the selection follows its item: "a" was
  // selected at 0 and is still selected at 1.
  list.Exchange(0, 1);
  EXPECT_EQ(list.Item(0), "b");
  EXPECT_FALSE(list.Checked(0));
  EXPECT_TRUE(list.Checked(1));
  EXPECT_EQ(list.ItemIndex(), 1);
  int toggled = -1;
  list.OnClickCheck = [&](int i) { toggled = i; };
  // Setting a mark from code does not run OnClickCheck; only ToggleChecked, like a user's click,
  // does.
  list.SetChecked(2, false);
  EXPECT_EQ(toggled, -1);
  list.ToggleChecked(0);
  EXPECT_EQ(toggled, 0);
  EXPECT_TRUE(list.Checked(0));
  // An index past the three items clears the selection to -1 rather than keeping 1.
  list.SetItemIndex(7);
  EXPECT_EQ(list.ItemIndex(), -1);
}

TEST(Controls, SpinEditKeepsItsLimitsAndProgressBarIgnoresOutOfRange) {
  TSpinEdit spin(nullptr, "se");
  spin.SetRange(200, 2000, 10);
  // Values outside 200..2000 are clamped to the nearer limit, so both 100 and -3 give 200.
  for (auto [in, out] : {std::pair{100, 200}, {5000, 2000}, {450, 450}, {-3, 200}}) {
    spin.SetValue(in);
    EXPECT_EQ(spin.Value(), out);
  }
  TTextProgressBar bar(nullptr, "gauge");
  bar.SetPrefix("Downloading front ");
  bar.SetPosition(45);
  EXPECT_EQ(bar.Text(), "Downloading front ");
  bar.SetShowPosition(true);
  EXPECT_EQ(bar.Text(), "Downloading front 45%");
  // Positions outside 0..100 are ignored, not clamped, so the bar stays at 45.
  bar.SetPosition(101);
  bar.SetPosition(-1);
  EXPECT_EQ(bar.Position(), 45);
  bar.SetPosition(100);
  EXPECT_EQ(bar.Text(), "Downloading front 100%");
}

TEST(Controls, SpinEditTakesTypedNumbersAndArrowsAndTellsEveryChange) {
  TSpinEdit spin(nullptr, "se");
  spin.SetRange(0, 500, 10);
  int changes = 0;
  spin.OnChange = [&] { ++changes; };
  struct Case {
    std::string typed;
    int value;
  };
  // What is no number yet keeps the value; digits past an int's range stop at the limit.
  for (const Case& c : {Case{"12", 12}, Case{"", 12}, Case{"-", 12}, Case{"x9", 12}, Case{" 7", 7}, Case{"40abc", 40},
                        Case{"99999999999999999999", 500}, Case{"-99999999999999999999", 0}, Case{"+30", 30}}) {
    spin.TypeText(c.typed);
    EXPECT_EQ(spin.Value(), c.value) << "typed '" << c.typed << "'";
  }
  // Six of the nine texts set a value: "12", " 7", "40abc", the two overflowing ones and "+30".
  // The three with no leading number keep 12 and fire nothing.
  EXPECT_EQ(changes, 6);
  // Each arrow moves by the increment of 10: 30 to 40 to 50, then back to 40.
  spin.StepUp();
  spin.StepUp();
  spin.StepDown();
  EXPECT_EQ(spin.Value(), 40);
  spin.SetValue(495);
  // 495 + 10 is past the maximum, so the step stops at 500.
  spin.StepUp();
  EXPECT_EQ(spin.Value(), 500);
  // A lower maximum takes the value down with it, and says so.
  changes = 0;
  spin.SetMaxValue(100);
  EXPECT_EQ(spin.Value(), 100);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(spin.MinValue(), 0);
  EXPECT_EQ(spin.Increment(), 10);
}

TEST(Controls, TrackBarRangeMayBeNegative) {
  TTrackBar bar(nullptr, "tb");
  int changes = 0;
  bar.OnChange = [&] { ++changes; };
  bar.SetRange(-255, 255);
  for (auto [in, out] : {std::pair{-40, -40}, {-300, -255}, {300, 255}, {0, 0}}) {
    bar.SetPosition(in);
    EXPECT_EQ(bar.Position(), out);
  }
  // Each position differs from the one before it, so all four calls count as changes; -300 and 300
  // are clamped to the ends.
  EXPECT_EQ(changes, 4);
}

TEST(Controls, DirectoryEditAndLinkLabelUseThePlatformServices) {
  headless::Reset();
  TDirectoryEdit edit(nullptr, "e");
  edit.SetText("/old");
  edit.DialogTitle = "Pick";
  edit.Browse();  // cancelled
  EXPECT_EQ(edit.Text(), "/old");
  // Once an answer is set, the picked folder replaces the text. Both calls opened a dialog titled
  // by DialogTitle, as the record shows.
  headless::FolderAnswer = "/new";
  edit.Browse();
  EXPECT_EQ(edit.Text(), "/new");
  EXPECT_EQ(headless::Record().FolderDialogs, (std::vector<std::string>{"Pick", "Pick"}));

  TLinkLabel link(nullptr, "l");
  int opened = 0;
  link.OnLinkClick = [&] { ++opened; };
  EXPECT_FALSE(link.Visited());
  // Click marks the link visited and runs OnLinkClick once.
  link.Click();
  EXPECT_TRUE(link.Visited());
  EXPECT_EQ(opened, 1);
  // Reset again so the folder answer and the record do not carry into later tests.
  headless::Reset();
}

TEST(Controls, MenuListsVisibleItemsAndRunsHandlers) {
  TPopupMenu menu("m");
  int runs = 0;
  menu.Add("a", "First", [&] { ++runs; });
  menu.Add("s", "-");
  TMenuItem& hidden = menu.Add("h", "Hidden");
  hidden.SetVisible(false);
  // The hidden item is left out of VisibleCaptions; the "-" caption is still listed and counts as
  // a separator.
  EXPECT_EQ(menu.VisibleCaptions(), (std::vector<std::string>{"First", "-"}));
  EXPECT_TRUE(menu.Find("s")->IsSeparator());
  menu.Find("a")->Click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(menu.Find("none"), nullptr);
}

TEST(Forms, ModalDialogEndsByButtonOrScriptAndRunsOnShowEachTime) {
  headless::Reset();
  TForm form("dlg");
  TButton ok(&form, "ok");
  ok.ModalResult = mrOk;
  int shown = 0, closed = 0;
  form.OnShow = [&] { ++shown; };
  form.OnClose = [&] { ++closed; };
  EXPECT_EQ(form.ShowModal(), mrCancel);  // nobody answered
  // The script runs while the dialog is shown. Clicking the button whose ModalResult is mrOk ends
  // the dialog with that result, even though the script itself returns mrNone.
  headless::ModalScript = [&](TForm&) {
    ok.Click();
    return mrNone;
  };
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_FALSE(form.Visible());
  // OnShow runs on each of the two ShowModal calls, OnClose only once, and the headless record
  // names the form for both.
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(headless::Record().ModalForms, (std::vector<std::string>{"dlg", "dlg"}));
  headless::Reset();
}

TEST(Messages, SendFromAnotherThreadWaitsForTheGuiThread) {
  Application::SetGuiThread();
  TForm form("f");
  std::thread::id handledOn;
  int value = 0;
  form.SetMessageHandler(0x36CA, [&](uintptr_t w, intptr_t l) {
    handledOn = std::this_thread::get_id();
    value = static_cast<int>(w + l);
    return intptr_t(99);
  });
  form.SetMessageHandler(0x36CB, [](uintptr_t, intptr_t) -> intptr_t { throw std::runtime_error("boom"); });
  std::atomic<bool> done{false};
  intptr_t result = 0, failedResult = -1;
  std::vector<std::string> reported;
  // A handler's error stays on the GUI thread: it is reported there and the sender gets 0, as
  // a window procedure that must not unwind into the system answers.
  Application::OnError = [&](const std::string& message, bool userCommand) {
    // userCommand is false for a message handler's error, so "boom" is recorded without the
    // suffix.
    reported.push_back(message + (userCommand ? " (command)" : ""));
  };
  std::thread worker([&] {
    result = form.Send(0x36CA, 2, 40);
    failedResult = form.Send(0x36CB, 0, 0);
    Application::Synchronize([&] { value += 1; });
    done = true;
  });
  // Send holds the worker until the GUI thread handles the message, so this thread must keep
  // handling until done; joining first would wait forever.
  Application::WaitWhileHandling([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(result, 99);
  EXPECT_EQ(handledOn, std::this_thread::get_id());
  // The handler wrote 2 + 40 = 42 and the synchronized call added 1, all on this thread.
  EXPECT_EQ(value, 43);
  EXPECT_EQ(failedResult, 0);
  EXPECT_EQ(reported, (std::vector<std::string>{"boom"}));
  // Cleared because the handler captures this test's locals, which end with the test.
  Application::OnError = nullptr;
  // On the GUI thread a message is handled at once.
  EXPECT_EQ(form.Send(0x36CA, 1, 1), 99);
  // A message with no handler answers 0.
  EXPECT_EQ(form.Send(0x1234, 0, 0), 0);
}

// The log is written at all times: it keeps its newest lines only.
TEST(Memo, KeepsItsNewestLines) {
  TMemo memo(nullptr, "log");
  memo.SetLines({"log"});
  // One initial line plus 2100 added makes 2101. The oldest 101 are dropped, "log" among them,
  // which pins MaxLines at 2000.
  for (int i = 1; i <= 2100; ++i) memo.Add("line " + std::to_string(i));
  ASSERT_EQ(memo.Lines().size(), TMemo::MaxLines);
  EXPECT_EQ(memo.Lines().front(), "line 101");
  EXPECT_EQ(memo.Lines().back(), "line 2100");
}

// After shut-down nobody handles what a late thread sends: it must return, not wait forever.
TEST(Messages, SynchronizeAfterShutDownDoesNothing) {
  Application::SetGuiThread();
  Application::Finish();
  std::atomic<bool> ran{false};
  // Joined at once: after Finish, Synchronize must return on its own or the join hangs.
  std::thread late([&] { Application::Synchronize([&] { ran = true; }); });
  late.join();
  EXPECT_FALSE(ran.load());
  // Restores the GUI thread so later tests in the process can handle messages again.
  Application::SetGuiThread();
}

}  // namespace
}  // namespace sleevo
