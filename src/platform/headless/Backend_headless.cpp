// The headless backend: controls keep their state only; messages from other threads wait in a
// queue that the GUI thread handles.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/headless/Headless.h"

namespace sleevo {

namespace {

// A call waiting for the GUI thread. It lives on the sending thread's stack, so the sender may
// return only after Done is set under queueMutex.
struct Task {
  std::function<void()> Fn;
  bool Done = false;
  std::exception_ptr Error;
};

// Guards queue, guiThread, guiThreadSet, finished and roundTrips. posted has no lock because only
// the GUI thread touches it.
std::mutex queueMutex;
std::condition_variable queueChanged;
std::deque<Task*> queue;
std::thread::id guiThread;
bool guiThreadSet = false;
bool finished = false;  // after Finish, other threads' calls are dropped
int roundTrips = 0;
std::deque<std::function<void()>> posted;  // GUI thread only

// On the GUI thread fn runs at once. On any other thread the task is queued and the caller blocks
// until HandleSent or Finish marks it done, then rethrows whatever fn threw. After Finish the call
// returns without running fn.
void RunOnGui(const std::function<void()>& fn) {
  if (Application::OnGuiThread()) {
    fn();
    return;
  }
  Task task;
  task.Fn = fn;
  std::unique_lock lock(queueMutex);
  if (finished) return;
  ++roundTrips;
  queue.push_back(&task);
  queueChanged.notify_all();
  queueChanged.wait(lock, [&] { return task.Done; });
  if (task.Error) std::rethrow_exception(task.Error);
}

}  // namespace

namespace Application {

void SetGuiThread() {
  std::lock_guard lock(queueMutex);
  guiThread = std::this_thread::get_id();
  guiThreadSet = true;
  finished = false;
}

// When SetGuiThread was never called, the first thread to ask becomes the GUI thread.
bool OnGuiThread() {
  std::lock_guard lock(queueMutex);
  if (!guiThreadSet) {
    guiThread = std::this_thread::get_id();
    guiThreadSet = true;
  }
  return guiThread == std::this_thread::get_id();
}

// What other threads sent, as a native loop handles it before posted messages.
static void HandleSent() {
  for (;;) {
    Task* task = nullptr;
    {
      std::lock_guard lock(queueMutex);
      if (queue.empty()) return;
      task = queue.front();
      queue.pop_front();
    }
    // An exception is stored for the sender instead of escaping, so the GUI thread keeps handling
    // the queue.
    try {
      task->Fn();
    } catch (...) {
      task->Error = std::current_exception();
    }
    // Done is set under the same lock the sender waits with, so its wait cannot miss the
    // notification.
    std::lock_guard lock(queueMutex);
    task->Done = true;
    queueChanged.notify_all();
  }
}

void ProcessMessages() {
  HandleSent();
  // Only those posted before: one that posts again runs at the next call, as a loop would.
  for (size_t n = posted.size(); n > 0 && !posted.empty(); --n) {
    std::function<void()> fn = std::move(posted.front());
    posted.pop_front();
    Guarded(false, fn);
    // Calls sent while a posted function ran are handled before the next posted one, since sent
    // messages come first.
    HandleSent();
  }
}

void Post(std::function<void()> fn) { posted.push_back(std::move(fn)); }

void Synchronize(const std::function<void()>& fn) { RunOnGui(fn); }

// Wakes at least every 5 ms even when nothing is sent, so done is checked again without needing a
// notification.
void WaitWhileHandling(const std::function<bool()>& done) {
  for (;;) {
    HandleSent();
    if (done()) return;
    std::unique_lock lock(queueMutex);
    queueChanged.wait_for(lock, std::chrono::milliseconds(5), [] { return !queue.empty(); });
  }
}

// Tasks are marked done without running Fn, so Error stays empty and each sender returns as though
// the call had run.
void Finish() {
  posted.clear();
  std::lock_guard lock(queueMutex);
  finished = true;
  for (Task* t : queue) t->Done = true;  // their senders go on without an answer
  queue.clear();
  queueChanged.notify_all();
}

}  // namespace Application

namespace headless {

std::function<int(TForm&)> ModalScript;
std::string FolderAnswer;
std::string PictureAnswer;
int ScreenWidth = 1024;
int ScreenHeight = 768;

TRecord& Record() {
  static TRecord record;
  return record;
}

int RoundTrips() {
  std::lock_guard lock(queueMutex);
  return roundTrips;
}

// The GUI thread and the finished flag are left as they are.
void Reset() {
  Record() = TRecord();
  posted.clear();
  {
    std::lock_guard lock(queueMutex);
    roundTrips = 0;
  }
  ModalScript = nullptr;
  FolderAnswer.clear();
  PictureAnswer.clear();
  ScreenWidth = 1024;
  ScreenHeight = 768;
}

}  // namespace headless

namespace backend {

void Realize(TForm&) {}

// The script's result counts only when no button set ModalResult and the form was neither gone nor
// ended meanwhile; with no script the answer is mrCancel.
int RunModal(TForm& form, const TModalFrame& frame) {
  headless::Record().ModalForms.push_back(form.Name());
  form.Show();
  int result = mrCancel;
  if (headless::ModalScript) result = headless::ModalScript(form);
  if (frame.FormGone || frame.Ended) return mrCancel;
  if (form.ModalResult() != mrNone) return form.ModalResult();
  return result;
}

void DismissMessageBoxes() {}
int MessageBoxDepth() { return 0; }

// Called from another thread, this waits for Dispatch to run on the GUI thread; after Finish the
// call is dropped and the result stays 0.
intptr_t Send(TForm& form, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  intptr_t result = 0;
  RunOnGui([&] { result = form.Dispatch(message, wParam, lParam); });
  return result;
}

// No peer exists here, so SetInterval and SetEnabled only store their values, and ticks come only
// from explicit calls to Tick.
std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer&) { return nullptr; }

void Repaint(TForm&) {}

}  // namespace backend

// Every box is recorded and answered with IDOK_, whatever flags it had.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags, void* owner) {
  headless::Record().MessageBoxes.push_back({text, caption, flags, owner});
  return IDOK_;
}

bool SelectDirectory(const std::string& title, std::string& folder) {
  headless::Record().FolderDialogs.push_back(title);
  if (headless::FolderAnswer.empty()) return false;
  folder = headless::FolderAnswer;
  return true;
}

bool ShellOpen(const std::string& target) {
  headless::Record().ShellOpens.push_back(target);
  return true;
}

bool TOpenPictureDialog::Execute() {
  ++headless::Record().PictureDialogs;
  if (headless::PictureAnswer.empty()) return false;
  FileName = headless::PictureAnswer;
  return true;
}

int ScreenWidth() { return headless::ScreenWidth; }
int ScreenHeight() { return headless::ScreenHeight; }

}  // namespace sleevo
