// The native transport over libcurl. It honours the http_proxy and https_proxy environment
// variables as libcurl does by default; HTTPS is checked against the system's CA store unless the
// request names a CA file.
#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <string>

#include "grabbers/HttpClient.h"

namespace {

// Shared by the three callbacks through their user pointer; it lives on Perform's stack for the
// duration of curl_easy_perform.
struct Transfer {
  THttpSink* sink;
  std::chrono::steady_clock::time_point lastActivity;
  int idleTimeoutMs;
  bool idleExpired = false;
  bool aborted = false;
};

// Called once per header line, including the status line of each response when libcurl follows
// redirects.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  t->lastActivity = std::chrono::steady_clock::now();
  if (line.compare(0, 5, "HTTP/") == 0) {
    // "HTTP/1.1 429 Too Many Requests": the three digits after the first space.
    const size_t sp = line.find(' ');
    int code = 0;
    if (sp != std::string::npos && line.size() >= sp + 4)
      for (size_t i = sp + 1; i < sp + 4 && line[i] >= '0' && line[i] <= '9'; ++i) code = code * 10 + (line[i] - '0');
    // A code without three digits, such as "42x", gives 42 and is reported as 0.
    t->sink->Status(code >= 100 && code <= 999 ? code : 0);
    // Begin(-1) at each status line resets the body for each response; a later Content-Length line
    // calls Begin again with the real length.
    t->sink->Begin(-1);
  } else if (line.size() > 12 && curl_strnequal(line.c_str(), "Retry-After:", 12)) {
    const size_t first = line.find_first_not_of(" \t", 12);
    // The trailing CR LF and blanks are trimmed from the value.
    const size_t last = line.find_last_not_of(" \t\r\n");
    if (first != std::string::npos && last != std::string::npos && last >= first)
      t->sink->RetryAfter(line.substr(first, last - first + 1));
  } else if (line.size() > 15 && curl_strnequal(line.c_str(), "Content-Length:", 15)) {
    const std::string value = line.substr(15);
    char* end = nullptr;
    const long long length = std::strtoll(value.c_str(), &end, 10);
    // A value that does not parse or is negative is ignored, and the -1 from the status line
    // stands.
    if (end != value.c_str() && length >= 0) t->sink->Begin(length);
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastActivity = std::chrono::steady_clock::now();
  if (!t->sink->Data(data, size * count)) {
    t->aborted = true;
    return 0;  // makes libcurl stop with a write error
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // The sink is asked first so that a cancellation or time-out is recorded before the idle check.
  if (!t->sink->KeepGoing()) {
    t->aborted = true;
    return 1;
  }
  // Idle time is measured from the last header or body callback, not from the start.
  if (std::chrono::steady_clock::now() - t->lastActivity > std::chrono::milliseconds(t->idleTimeoutMs)) {
    t->idleExpired = true;
    return 1;
  }
  return 0;
}

class CurlTransport : public THttpTransport {
public:
  void Perform(const THttpRequest& request, const THttpLimits& limits, THttpSink& sink) override {
    static std::once_flag init;
    // curl_global_init runs once per process, before the first handle is made.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) throw EHttpError("THttpClient: cannot open the Internet connection");
    std::string url = request.Scheme + "://" + request.Host + ":" + std::to_string(request.Port) + request.Target;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept:");  // libcurl would send "Accept: */*"
    if (!request.ContentType.empty())
      headers = curl_slist_append(headers, ("Content-Type: " + request.ContentType).c_str());
    Transfer t{&sink, std::chrono::steady_clock::now(), limits.IdleTimeoutMs};
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps "/../" and "/./" in the target as sent, so the escaped target is not rewritten.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.UserAgent.c_str());
    if (!request.CAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.CAFile.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Redirects and cookies as a browser's system layer handles them, unless the client follows
    // the redirects itself.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.FollowRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty file name turns on the in-memory cookie engine for this handle, so cookies carry
    // across the redirects it follows.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.TotalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.MaxBodySize));
    if (request.Method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.c_str());
    } else if (request.Method != "GET") {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    char* location = nullptr;
    std::string redirect;
    // The redirect address is read only on success, when the transport does not follow redirects,
    // and only for a 3xx status.
    if (rc == CURLE_OK && !request.FollowRedirects &&
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 300 && status < 400 &&
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
      redirect = location;
    // The Location was copied into redirect above because the string belongs to the handle freed
    // here.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (rc == CURLE_OK) {
      if (!redirect.empty()) sink.Redirect(redirect);
      return;
    }
    if (t.aborted) throw EHttpError("THttpClient: request stopped");  // the sink knows why
    if (t.idleExpired) throw EHttpError("THttpClient: no data from the server in time");
    // Time-outs and size errors from libcurl's own limits get the same messages as the sink's
    // checks.
    if (rc == CURLE_OPERATION_TIMEDOUT) throw EHttpError("THttpClient: the request timed out");
    if (rc == CURLE_FILESIZE_EXCEEDED) throw EHttpError("THttpClient: the response is too large");
    throw EHttpError(std::string("THttpClient: ") + (error[0] ? error : curl_easy_strerror(rc)));
  }
};

}  // namespace

std::unique_ptr<THttpTransport> NewHttpTransport() { return std::make_unique<CurlTransport>(); }
