// The Windows transport over WinInet: the user's proxy settings, HTTPS, redirects and cookies as
// the system handles them.
#include <windows.h>
#include <wininet.h>

#include <string>

#include "grabbers/HttpClient.h"

namespace {

class Handle {
public:
  explicit Handle(HINTERNET h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_) InternetCloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

private:
  HINTERNET h_;
};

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
    Handle session(InternetOpenA("sleevo", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) Raise("cannot open the Internet connection");
    SetTimeouts(session.get(), limits);
    Handle connection(InternetConnectA(session.get(), request.Host.c_str(), INTERNET_PORT(request.Port),
                                       nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) Raise("cannot connect");
    SetTimeouts(connection.get(), limits);
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_UI;
    if (request.Scheme == "https") flags |= INTERNET_FLAG_SECURE;
    Handle req(HttpOpenRequestA(connection.get(), request.Method.c_str(), request.Target.c_str(), "HTTP/1.0",
                                nullptr, nullptr, flags, 0));
    if (!req) Raise("cannot open the request");
    SetTimeouts(req.get(), limits);
    std::string headers;
    if (!request.ContentType.empty()) headers = "Content-Type: " + request.ContentType + "\r\n";
    if (!sink.KeepGoing()) throw EHttpError("THttpClient: request stopped");
    if (!HttpSendRequestA(req.get(), headers.empty() ? nullptr : headers.c_str(), DWORD(headers.size()),
                          request.Body.empty() ? nullptr : const_cast<char*>(request.Body.data()),
                          DWORD(request.Body.size())))
      Raise("cannot send the request");

    // The status is not judged (an error page is a body like any other), but a connection that
    // closed without any response is a failure, not an empty page.
    DWORD status = 0, statusSize = sizeof status;
    if (!HttpQueryInfoA(req.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize, nullptr) ||
        status == 0)
      throw EHttpError("THttpClient: the server sent no response");

    char length[32] = "";
    DWORD lengthSize = sizeof length - 1;
    int64_t contentLength = -1;
    if (HttpQueryInfoA(req.get(), HTTP_QUERY_CONTENT_LENGTH, length, &lengthSize, nullptr))
      contentLength = std::strtoll(length, nullptr, 10);
    sink.Begin(contentLength);

    // Asking what is available first keeps every read short, so that a server that trickles
    // cannot hold the thread past the time limit or a cancellation.
    char block[1024];
    for (;;) {
      if (!sink.KeepGoing()) throw EHttpError("THttpClient: request stopped");
      DWORD available = 0;
      if (!InternetQueryDataAvailable(req.get(), &available, 0, 0)) Raise("cannot read the response");
      if (available == 0) break;
      DWORD got = 0;
      if (!InternetReadFile(req.get(), block, available < sizeof block ? available : DWORD(sizeof block), &got))
        Raise("cannot read the response");
      if (got == 0) break;
      if (!sink.Data(block, got)) throw EHttpError("THttpClient: request stopped");
    }
  }
};

}  // namespace

std::unique_ptr<THttpTransport> NewHttpTransport() { return std::make_unique<WinInetTransport>(); }
