// The GUI thread and the messages that reach it from other threads.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace sleevo {
class TForm;
}

namespace sleevo::Application {

// Marks the calling thread as the GUI thread (the thread that created the first form if never
// called).
void SetGuiThread();
bool OnGuiThread();
// Handles what other threads have sent to the GUI thread (and, natively, window messages).
void ProcessMessages();
// Runs fn on the GUI thread and waits until it has run; on the GUI thread runs it at once. After
// Finish a call from another thread does nothing.
void Synchronize(const std::function<void()>& fn);
// On the GUI thread: handles only what other threads send (no input, timers or posted
// messages) until done() holds.
void WaitWhileHandling(const std::function<bool()>& done);
// On the GUI thread: runs fn later, from the message loop, once the message being handled now is
// done with (natively, from ProcessMessages). Errors go to OnError; Finish drops what waits.
void Post(std::function<void()> fn);

// Releases what the backend registered with the system, so that the module can be unloaded and
// loaded again; called once every form is gone.
void Finish();

// Every place where the system calls into our code catches what is thrown there and hands it
// here; nothing unwinds through the system. userCommand: the user's own action failed (a menu
// item, a click), so the error is shown as well as logged.
extern std::function<void(const std::string& message, bool userCommand)> OnError;
void ReportException(std::exception_ptr error, bool userCommand) noexcept;
template <typename F>
void Guarded(bool userCommand, F&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    ReportException(std::current_exception(), userCommand);
  }
}

// Modal loops of ours (forms shown modally, message boxes) that run now.
int ModalDepth();
// Ends every modal loop that runs: their forms close cancelled, message boxes are dismissed.
// The loops return once control reaches them again, without touching a form freed meanwhile.
void EndModalLoops();

}  // namespace sleevo::Application
