// The HTTP client every grabber owns. The request rules live here and are the same on every
// platform; a transport (libcurl natively, WinInet on Windows) only carries the bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "grabbers/LineCursor.h"

// Raised by ExecuteURL for a bad URL, a failed connection or request, a time-out, an oversized or
// corrupt body, or a cancelled request.
class EHttpError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raised when the request was cancelled through THttpClient::Cancel.
class EHttpCancelled : public EHttpError {
public:
  using EHttpError::EHttpError;
};

// How a client follows redirects. By default the transport follows them as the system does; a
// client that takes them over follows at most Max, and with HttpsOnly none to a plain address.
struct THttpRedirects {
  bool Own = false;
  int Max = 5;
  bool HttpsOnly = true;
};

// Bounds that keep a request from waiting or growing without end. Tests shorten them.
struct THttpLimits {
  int ConnectTimeoutMs = 15000;
  int IdleTimeoutMs = 30000;          // longest wait for the next bytes of the response
  int TotalTimeoutMs = 180000;        // the whole request, redirects included
  int64_t MaxBodySize = 32 << 20;     // bytes received
  // Bytes after inflating a gzip body: no more than a plain body may have, so that what a page
  // costs the parsers has one bound whatever its transfer.
  int64_t MaxInflatedSize = 32 << 20;
};

// What goes on the wire, derived from URL and RequestMethod.
struct THttpRequest {
  std::string Method;       // "GET", "POST", ...
  std::string Scheme;       // "http" or "https"
  std::string Host;
  int Port = 80;
  std::string Target;       // path and, for anything but POST, the query; already escaped
  std::string Body;         // POST: the query without its "?"
  std::string ContentType;  // POST: application/x-www-form-urlencoded
  std::string UserAgent = "sleevo";
  // Certificates of the authorities HTTPS servers are checked against, as a PEM file; empty: the
  // system's store. The WinInet transport always uses the system's store.
  std::string CAFile;
  // False: a redirect is not followed but handed to THttpSink::Redirect, with its body.
  bool FollowRedirects = true;
};

// Receives a response from a transport. Data() returns false to make the transport stop.
class THttpSink {
public:
  virtual ~THttpSink() = default;
  // Called at the start of every response (a redirect starts a new one); -1 when the length is
  // not given.
  virtual void Begin(int64_t contentLength) = 0;
  virtual bool Data(const char* bytes, size_t size) = 0;
  // Asked between waits; false aborts the request (cancelled or out of time) and records why.
  virtual bool KeepGoing() = 0;
  // The same question from any thread, recording nothing: a transport whose calls block can
  // watch it from a thread of its own and break them off.
  virtual bool StopRequested() const { return false; }
  // A response with a 3xx status and a Location header, when the request does not follow
  // redirects itself: the header's value (the libcurl transport resolves it to a full address).
  virtual void Redirect(const std::string& location) { (void)location; }
  // The status of the response that is starting (before Begin), and its Retry-After header when
  // it has one: the client does not judge them, a caller that tells refusals apart does.
  virtual void Status(int code) { (void)code; }
  virtual void RetryAfter(const std::string& value) { (void)value; }
};

class THttpTransport {
public:
  virtual ~THttpTransport() = default;
  // Performs the request; raises EHttpError when it cannot be sent or its response read.
  virtual void Perform(const THttpRequest& request, const THttpLimits& limits, THttpSink& sink) = 0;
};

// The platform's transport.
std::unique_ptr<THttpTransport> NewHttpTransport();

class THttpClient {
public:
  THttpClient();
  explicit THttpClient(std::unique_ptr<THttpTransport> transport);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Stored upper-cased; "POST" sets the form content type, "GET" clears it.
  void SetRequestMethod(const std::string& method);
  const std::string& RequestMethod() const { return method_; }
  const std::string& ContentType() const { return contentType_; }

  // A value without "://" gets "http://" in front; the URL is split and its %XX escapes decoded.
  // Raises EHttpError when it cannot be parsed.
  void SetURL(const std::string& url);
  const std::string& URL() const { return url_; }
  // The request the current URL and method make.
  THttpRequest Request() const;
  // A redirect's Location resolved against the current URL.
  std::string ResolveLocation(const std::string& location) const;

  // Sets URL, performs the request and returns when the whole body is in.
  void ExecuteURL(const std::string& url);

  // The body of the last response.
  const std::string& Stream() const { return stream_; }
  // The body as text lines (LF or CR LF ends a line, Ctrl-Z ends the text), read as views into
  // Stream(); valid until the next request.
  TLineCursor Lines() const { return TLineCursor(std::string_view(stream_)); }
  // The Content-Length of the response; 1 when missing or 0.
  int64_t ContentLength() const { return contentLength_.load(); }
  int64_t BytesRead() const { return bytesRead_.load(); }
  // The status of the last response (0 when none came) and its Retry-After header, cut to
  // kMaxRetryAfter bytes ("" when absent).
  int Status() const { return status_; }
  const std::string& RetryAfter() const { return retryAfter_; }
  static constexpr size_t kMaxRetryAfter = 64;

  // Fired on the requesting thread after every read of up to 1024 body bytes, and once more
  // after the final, empty read.
  std::function<void(THttpClient& sender)> OnPacketRead;

  THttpLimits Limits;
  THttpRedirects Redirects;
  std::string UserAgent = "sleevo";
  std::string CAFile;  // see THttpRequest
  // True: the URL's path and query go out as written, escapes kept (a "%26" in a value stays one
  // and cannot split the query); only bytes that are not valid in a request line are escaped.
  bool KeepEscapes = false;

  // Makes a running request (and every later one until ResetCancel) fail with EHttpCancelled;
  // safe to call from any thread. It reaches a request while it connects, sends or waits for
  // the response as well as between blocks (the WinInet transport closes the request's handles
  // from a watching thread), so the requesting thread returns within a fraction of a second.
  void Cancel() { cancelled_.store(true); }
  void ResetCancel() { cancelled_.store(false); }
  bool Cancelled() const { return cancelled_.load(); }

private:
  class Receiver;

  std::unique_ptr<THttpTransport> transport_;
  std::string method_ = "GET";
  std::string contentType_;
  std::string url_;
  std::string scheme_, host_, path_, query_;
  std::string rawPath_, rawQuery_;  // as written in the URL
  bool rawTarget_ = false;          // a redirect's target: always sent as written
  int port_ = 80;
  bool hasQuery_ = false;
  std::string stream_;
  int status_ = 0;
  std::string retryAfter_;
  std::atomic<int64_t> contentLength_{1};
  std::atomic<int64_t> bytesRead_{0};
  std::atomic<bool> cancelled_{false};
};

// True when the body starts with the gzip header the client inflates (1F 8B 08 00 and a zero
// time stamp).
bool IsGzipBody(const std::string& body);
// Inflates a gzip body; raises EHttpError when it is corrupt or would exceed maxSize.
std::string InflateGzip(const std::string& body, int64_t maxSize);
