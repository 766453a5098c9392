// The Windows transport over WinInet: the user's proxy settings, HTTPS, redirects and cookies as
// the system handles them.
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <string>

#include "grabbers/HttpClient.h"

namespace {

class Handle {
public:
  explicit Handle(HINTERNET h = nullptr) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() {
    if (h_) InternetCloseHandle(h_);
    h_ = nullptr;
  }

private:
  HINTERNET h_;
};

// Runs the WinInet calls that wait on the network (connect, send and wait for the response, wait
// for data, read) on a thread of its own, while the requesting thread watches the sink. When the
// request is cancelled or out of time the requesting thread closes the request's handles, which
// ends such a call on Windows, and returns without waiting for it: some WinInet versions go on
// waiting until their own time-outs. The thread then ends by itself; it keeps this module loaded
// until it has, and everything it touches lives in the state it shares.
class BlockingCalls {
public:
  struct State {
    State() : ready(CreateEventA(nullptr, FALSE, FALSE, nullptr)), done(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    ~State() {
      if (ready) CloseHandle(ready);
      if (done) CloseHandle(done);
    }
    HANDLE ready, done;
    bool quit = false;       // written before ready is set, read after
    BOOL (*call)(State&) = nullptr;
    HINTERNET request = nullptr;
    std::string headers, body;
    DWORD available = 0, got = 0, error = 0;
    BOOL ok = FALSE;
    char block[65536];
  };

  BlockingCalls() : state_(std::make_shared<State>()) {
    HMODULE self = nullptr;
    if (!state_->ready || !state_->done ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&Main), &self))
      throw EHttpError("THttpClient: cannot start the request");
    auto* start = new Start{state_, self};
    HANDLE thread = CreateThread(nullptr, 0, Main, start, 0, nullptr);
    if (!thread) {
      delete start;
      FreeLibrary(self);
      throw EHttpError("THttpClient: cannot start the request");
    }
    CloseHandle(thread);
  }
  ~BlockingCalls() {
    if (!abandoned_) Stop();
  }
  BlockingCalls(const BlockingCalls&) = delete;
  BlockingCalls& operator=(const BlockingCalls&) = delete;

  State& state() { return *state_; }

  // Runs call on the thread; false (with the call's error as the last error) when it failed,
  // false with abandoned() when the sink asked to stop first.
  bool Run(BOOL (*call)(State&), const THttpSink& sink, Handle* handles[], int count) {
    if (abandoned_) return false;
    state_->call = call;
    SetEvent(state_->ready);
    while (WaitForSingleObject(state_->done, 20) == WAIT_TIMEOUT) {
      if (!sink.StopRequested()) continue;
      for (int i = 0; i < count; ++i) handles[i]->Close();
      Stop();
      abandoned_ = true;
      return false;
    }
    SetLastError(state_->error);
    return state_->ok != FALSE;
  }
  bool abandoned() const { return abandoned_; }

private:
  struct Start {
    std::shared_ptr<State> state;
    HMODULE module;
  };
  static DWORD WINAPI Main(void* param) {
    HMODULE module;
    {
      std::unique_ptr<Start> start(static_cast<Start*>(param));
      module = start->module;
      State& s = *start->state;
      for (;;) {
        WaitForSingleObject(s.ready, INFINITE);
        if (s.quit) break;
        s.ok = s.call(s);
        s.error = s.ok ? 0 : GetLastError();
        SetEvent(s.done);
      }
    }
    FreeLibraryAndExitThread(module, 0);
  }
  void Stop() {
    state_->quit = true;
    SetEvent(state_->ready);
  }

  std::shared_ptr<State> state_;
  bool abandoned_ = false;
};

BOOL SendCall(BlockingCalls::State& s) {
  return HttpSendRequestA(s.request, s.headers.empty() ? nullptr : s.headers.c_str(), DWORD(s.headers.size()),
                          s.body.empty() ? nullptr : s.body.data(), DWORD(s.body.size()));
}
// Waits for data and reads what is there, in one hand-over to the thread. Asking what is
// available first keeps every read short, so that a server that trickles cannot hold the
// request past the time limit or a cancellation. got 0: the body has ended.
BOOL ReadCall(BlockingCalls::State& s) {
  s.got = 0;
  if (!InternetQueryDataAvailable(s.request, &s.available, 0, 0)) return FALSE;
  if (s.available == 0) return TRUE;
  return InternetReadFile(s.request, s.block, s.available < sizeof s.block ? s.available : DWORD(sizeof s.block), &s.got);
}

[[noreturn]] void Raise(const char* what) {
  throw EHttpError(std::string("THttpClient: ") + what + " (error " + std::to_string(GetLastError()) + ")");
}

void SetTimeout(HINTERNET h, DWORD option, int ms) {
  DWORD value = ms > 0 ? DWORD(ms) : 1;
  InternetSetOptionA(h, option, &value, sizeof value);
}

// Set on every handle: some WinInet implementations do not pass them down from the session.
void SetTimeouts(HINTERNET h, const THttpLimits& limits) {
  SetTimeout(h, INTERNET_OPTION_CONNECT_TIMEOUT, limits.ConnectTimeoutMs);
  SetTimeout(h, INTERNET_OPTION_SEND_TIMEOUT, limits.IdleTimeoutMs);
  SetTimeout(h, INTERNET_OPTION_RECEIVE_TIMEOUT, limits.IdleTimeoutMs);
}

class WinInetTransport : public THttpTransport {
public:
  void Perform(const THttpRequest& request, const THttpLimits& limits, THttpSink& sink) override {
    BlockingCalls calls;
    BlockingCalls::State& st = calls.state();
    Handle session(InternetOpenA(request.UserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) Raise("cannot open the Internet connection");
    SetTimeouts(session.get(), limits);
    Handle connection(InternetConnectA(session.get(), request.Host.c_str(), INTERNET_PORT(request.Port),
                                       nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) Raise("cannot connect");
    SetTimeouts(connection.get(), limits);
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_UI;
    if (request.Scheme == "https") flags |= INTERNET_FLAG_SECURE;
    if (!request.FollowRedirects) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
    Handle req(HttpOpenRequestA(connection.get(), request.Method.c_str(), request.Target.c_str(), "HTTP/1.0",
                                nullptr, nullptr, flags, 0));
    if (!req) Raise("cannot open the request");
    SetTimeouts(req.get(), limits);
    Handle* handles[] = {&req, &connection, &session};  // closed innermost first
    // A call that failed because the sink asked to stop is the sink's stop, not a fault.
    const auto run = [&](BOOL (*call)(BlockingCalls::State&), const char* what) {
      if (calls.Run(call, sink, handles, 3)) return;
      const DWORD error = GetLastError();
      if (calls.abandoned() || !sink.KeepGoing()) {
        sink.KeepGoing();  // records why
        throw EHttpError("THttpClient: request stopped");
      }
      SetLastError(error);
      Raise(what);
    };
    st.request = req.get();
    if (!request.ContentType.empty()) st.headers = "Content-Type: " + request.ContentType + "\r\n";
    st.body = request.Body;
    if (!sink.KeepGoing()) throw EHttpError("THttpClient: request stopped");
    run(SendCall, "cannot send the request");

    // The status is not judged here (an error page is a body like any other), but a connection
    // that closed without any response is a failure, not an empty page.
    DWORD status = 0, statusSize = sizeof status;
    if (!HttpQueryInfoA(req.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize, nullptr) ||
        status == 0)
      throw EHttpError("THttpClient: the server sent no response");
    sink.Status(int(status));
    {
      char retry[THttpClient::kMaxRetryAfter + 1] = "";
      DWORD retrySize = sizeof retry - 1;
      if (HttpQueryInfoA(req.get(), HTTP_QUERY_RETRY_AFTER, retry, &retrySize, nullptr))
        sink.RetryAfter(std::string(retry, retrySize));
    }

    if (!request.FollowRedirects && status >= 300 && status < 400) {
      // A longer address than the first guess is asked for again at its size, within a bound.
      std::string location(2048, '\0');
      DWORD locationSize = DWORD(location.size() - 1);
      BOOL got = HttpQueryInfoA(req.get(), HTTP_QUERY_LOCATION, location.data(), &locationSize, nullptr);
      if (!got && GetLastError() == ERROR_INSUFFICIENT_BUFFER && locationSize < 65536) {
        location.assign(locationSize + 1, '\0');
        got = HttpQueryInfoA(req.get(), HTTP_QUERY_LOCATION, location.data(), &locationSize, nullptr);
      }
      if (got) {
        location.resize(locationSize);
        sink.Redirect(location);
      }
    }

    char length[32] = "";
    DWORD lengthSize = sizeof length - 1;
    int64_t contentLength = -1;
    if (HttpQueryInfoA(req.get(), HTTP_QUERY_CONTENT_LENGTH, length, &lengthSize, nullptr))
      contentLength = std::strtoll(length, nullptr, 10);
    sink.Begin(contentLength);

    for (;;) {
      if (!sink.KeepGoing()) throw EHttpError("THttpClient: request stopped");
      run(ReadCall, "cannot read the response");
      if (st.got == 0) break;
      if (!sink.Data(st.block, st.got)) throw EHttpError("THttpClient: request stopped");
    }
  }
};

}  // namespace

std::unique_ptr<THttpTransport> NewHttpTransport() { return std::make_unique<WinInetTransport>(); }
