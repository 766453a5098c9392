// The GUI thread and the messages that reach it from other threads.
#pragma once

#include <functional>

namespace sleevo::Application {

// Marks the calling thread as the GUI thread (the thread that created the first form if never
// called).
void SetGuiThread();
bool OnGuiThread();
// Handles what other threads have sent to the GUI thread (and, natively, window messages).
void ProcessMessages();
// Runs fn on the GUI thread and waits until it has run; on the GUI thread runs it at once.
void Synchronize(const std::function<void()>& fn);
// On the GUI thread: handles messages until done() holds.
void WaitWhileHandling(const std::function<bool()>& done);

// Releases what the backend registered with the system, so that the module can be unloaded and
// loaded again; called once every form is gone.
void Finish();

}  // namespace sleevo::Application
