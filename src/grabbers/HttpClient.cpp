/*
 * Turns a URL and request method into an escaped HTTP request, hands it to a platform transport,
 * and collects the response body, status and Retry-After into the client. SetURL splits and checks
 * the URL and keeps both decoded and as-written forms of path and query. Request() escapes one of
 * those forms into the wire target, and ExecuteURL runs the transport with one Receiver as its
 * sink. When Redirects.Own is set, ExecuteURL follows each Location itself through ResolveLocation
 * and SetURL. Once every hop is done, a body with the matched gzip header is inflated under its
 * own size bound.
 */
#include "grabbers/HttpClient.h"

#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// Converts ASCII letters only, so the method name is upper-cased the same way whatever the locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Returns -1 for any non-hex byte; the escape checks below test for that instead of a separate
// predicate.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded; a "%" not followed by two hex digits stays as it is.
std::string DecodeEscapes(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The check needs two bytes after the "%": "%4" at the end of the text is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

void AppendEscape(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  out.push_back('%');
  // Example: byte 0x0A gives "%0A", taking high and low nibbles from the table.
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 15]);
}

// Decoded text back into a request target: "%" and "+" always escaped (so that a literal one
// reaches the server as it was meant), and so is every byte that is not valid in a request line
// (blanks, control characters, CR and LF, DEL, non-ASCII, "#"), so that text taken from tags
// can neither split the request line nor add a header.
std::string EscapeForTarget(const std::string& s, bool inPath) {
  std::string out;
  out.reserve(s.size() + 8);
  for (unsigned char c : s) {
    // A "?" is escaped in the path because a decoded "%3F" there would otherwise start a query on
    // the wire.
    if (c == '%' || c == '+' || c <= 0x20 || c >= 0x7F || c == '#' || c == '"' || c == '<' ||
        c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}' ||
        (inPath && c == '?'))
      AppendEscape(out, c);
    else
      out.push_back(char(c));
  }
  return out;
}

// A target written by the caller (or a server's Location) goes out as written: its escapes are
// kept, and only what may not stand in a request line is escaped.
std::string EscapeRawTarget(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A "%" is kept only as the start of a valid escape: "%41" stays, while "%2G" becomes "%252G".
    const bool escape =
        c == '%' ? !(i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0)
                 : (c <= 0x20 || c >= 0x7F || c == '#' || c == '"' || c == '<' || c == '>' || c == '\\' ||
                    c == '^' || c == '`' || c == '{' || c == '|' || c == '}');
    if (escape)
      AppendEscape(out, c);
    else
      out.push_back(char(c));
  }
  return out;
}

// A POST body is not part of the request line; only "%" and "+" are escaped there.
std::string EscapeForBody(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (unsigned char c : s) {
    if (c == '%' || c == '+')
      AppendEscape(out, c);
    else
      out.push_back(char(c));
  }
  return out;
}

// Accepts a bracketed literal of hex digits, colons and dots, or else only letters, digits, "-",
// "." and "_", at most 253 bytes; anything else, such as "@", "/" or a blank, is refused.
bool ValidHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
      const char c = host[i];
      if (!(HexValue(c) >= 0 || c == ':' || c == '.')) return false;
    }
    return true;
  }
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_'))
      return false;
  return true;
}

}  // namespace

// Only this exact header, with no flags and a zero time stamp, is matched; a gzip body with other
// flags or a time stamp is left as received.
bool IsGzipBody(const std::string& body) {
  static const unsigned char head[8] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0};
  return body.size() >= 8 && std::memcmp(body.data(), head, 8) == 0;
}

std::string InflateGzip(const std::string& body, int64_t maxSize) {
  z_stream z{};
  // 16 + MAX_WBITS tells zlib to expect and check a gzip wrapper rather than a raw zlib stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw EHttpError("THttpClient: cannot inflate the body");
  std::string out;
  char buf[16384];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = uInt(body.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw EHttpError("THttpClient: the gzip body is corrupt");
    }
    const size_t got = sizeof buf - z.avail_out;
    // The bound is checked before appending, so the output never grows past maxSize.
    if (int64_t(out.size() + got) > maxSize) {
      inflateEnd(&z);
      throw EHttpError("THttpClient: the inflated body is too large");
    }
    out.append(buf, got);
    // A step that produced nothing and left no input means the stream stopped before its end.
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      inflateEnd(&z);
      throw EHttpError("THttpClient: the gzip body is truncated");
    }
  }
  inflateEnd(&z);
  return out;
}

// Collects the body in blocks of up to 1024 bytes, firing OnPacketRead after each, and watches
// the bounds and the cancellation flag.
class THttpClient::Receiver : public THttpSink {
public:
  // The start time is taken here, so the total time limit runs from the receiver's creation.
  explicit Receiver(THttpClient& client)
      : client_(client), start_(std::chrono::steady_clock::now()) {}

  void Begin(int64_t contentLength) override {
    client_.stream_.clear();
    client_.bytesRead_.store(0);
    // A missing length (-1) or 0 is stored as 1, so ContentLength() never reports 0.
    client_.contentLength_.store(contentLength > 0 ? contentLength : 1);
    // An announced length over the bound fails before any byte arrives; Fail only records the
    // error, and the next Data or KeepGoing call returns false.
    if (contentLength > client_.Limits.MaxBodySize)
      Fail("THttpClient: the response is too large");
    else if (contentLength > 0)
      client_.stream_.reserve(size_t(contentLength));  // one block, not a doubling series of them
  }

  bool Data(const char* bytes, size_t size) override {
    if (error_) return false;
    try {
      while (size > 0) {
        if (client_.cancelled_.load()) {
          Cancelled();
          return false;
        }
        // Example: 2500 bytes arrive as blocks of 1024, 1024 and 452, with three OnPacketRead
        // calls.
        const size_t n = size < 1024 ? size : 1024;
        // The bound is checked before appending, so stream_ never exceeds MaxBodySize.
        if (int64_t(client_.stream_.size() + n) > client_.Limits.MaxBodySize) {
          Fail("THttpClient: the response is too large");
          return false;
        }
        client_.stream_.append(bytes, n);
        client_.bytesRead_.fetch_add(int64_t(n));
        bytes += n;
        size -= n;
        if (client_.OnPacketRead) client_.OnPacketRead(client_);
      }
    } catch (...) {
      error_ = std::current_exception();
      return false;
    }
    return true;
  }

  bool KeepGoing() override {
    if (error_) return false;
    if (client_.cancelled_.load()) {
      Cancelled();
      return false;
    }
    const auto spent = std::chrono::steady_clock::now() - start_;
    if (spent > std::chrono::milliseconds(client_.Limits.TotalTimeoutMs)) {
      Fail("THttpClient: the request timed out");
      return false;
    }
    return true;
  }

  void Redirect(const std::string& location) override { location_ = location; }
  // The previous hop's Retry-After is cleared, so a response without the header does not inherit
  // one.
  void Status(int code) override {
    client_.status_ = code;
    client_.retryAfter_.clear();
  }
  void RetryAfter(const std::string& value) override {
    client_.retryAfter_ = value.substr(0, kMaxRetryAfter);
  }
  // The Location of the last response, when it was a redirect not followed by the transport.
  std::string TakeRedirect() { return std::exchange(location_, std::string()); }

  // Reads only the atomic flag and the clock and records nothing, so a watching thread can call
  // it.
  bool StopRequested() const override {
    return client_.cancelled_.load() ||
           std::chrono::steady_clock::now() - start_ > std::chrono::milliseconds(client_.Limits.TotalTimeoutMs);
  }

  // The first recorded reason wins; later failures do not replace it.
  void Fail(const char* message) {
    if (!error_) error_ = std::make_exception_ptr(EHttpError(message));
  }
  void Cancelled() {
    if (!error_) error_ = std::make_exception_ptr(EHttpCancelled("THttpClient: request cancelled"));
  }
  void RethrowIfFailed() {
    if (error_) std::rethrow_exception(error_);
  }

private:
  THttpClient& client_;
  std::chrono::steady_clock::time_point start_;
  std::exception_ptr error_;
  std::string location_;
};

THttpClient::THttpClient() : THttpClient(NewHttpTransport()) {}

THttpClient::THttpClient(std::unique_ptr<THttpTransport> transport) : transport_(std::move(transport)) {}

THttpClient::~THttpClient() = default;

void THttpClient::SetRequestMethod(const std::string& method) {
  method_ = method;
  for (char& c : method_) c = UpperAscii(c);
  // Any other method leaves the content type as it was.
  if (method_ == "POST")
    contentType_ = "application/x-www-form-urlencoded";
  else if (method_ == "GET")
    contentType_.clear();
}

void THttpClient::SetURL(const std::string& url) {
  std::string full = url.find("://") == std::string::npos ? "http://" + url : url;
  const size_t sep = full.find("://");
  std::string scheme = full.substr(0, sep);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") throw EHttpError("THttpClient: unsupported URL scheme in " + url);
  std::string rest = full.substr(sep + 3);
  // A "#" is data here (the grabbers put tag text into URLs), so there is no fragment to cut.
  size_t authEnd = rest.find_first_of("/?");
  std::string authority = rest.substr(0, authEnd);
  std::string path = authEnd == std::string::npos ? std::string() : rest.substr(authEnd);
  std::string query;
  bool hasQuery = false;
  // The query is everything after the first "?" in the path.
  if (const size_t q = path.find('?'); q != std::string::npos) {
    query = path.substr(q + 1);
    path.resize(q);
    hasQuery = true;
  }
  if (path.empty()) path = "/";
  int port = scheme == "https" ? 443 : 80;
  std::string host = authority;
  // A colon counts as a port separator only when no "]" follows it: "[::1]" keeps its host whole,
  // while "[::1]:8080" gives port 8080.
  if (const size_t colon = authority.rfind(':');
      colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    const std::string digits = authority.substr(colon + 1);
    // Longer than five digits is refused before stoi, so the conversion cannot overflow; "080"
    // gives port 80.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      throw EHttpError("THttpClient: invalid port in " + url);
    port = std::stoi(digits);
    if (port < 1 || port > 65535) throw EHttpError("THttpClient: invalid port in " + url);
  }
  if (!ValidHost(host)) throw EHttpError("THttpClient: invalid host in " + url);
  // Members are assigned only after every check has passed, so a call that throws leaves the
  // previous URL in place.
  url_ = url;
  scheme_ = scheme;
  host_ = host;
  port_ = port;
  path_ = DecodeEscapes(path);
  query_ = DecodeEscapes(query);
  rawPath_ = path;
  rawQuery_ = query;
  hasQuery_ = hasQuery;
  // Cleared here; ExecuteURL sets it again after SetURL for a redirect target.
  rawTarget_ = false;
}

THttpRequest THttpClient::Request() const {
  THttpRequest r;
  r.Method = method_;
  r.Scheme = scheme_;
  r.Host = host_;
  r.Port = port_;
  r.UserAgent = UserAgent;
  r.CAFile = CAFile;
  // The transport follows redirects only when the client does not take them over.
  r.FollowRedirects = !Redirects.Own;
  const bool raw = KeepEscapes || rawTarget_;
  // Decoded form: "/a%20b" was stored as "/a b" and goes out as "/a%20b" again; raw form: the
  // written escapes are kept.
  r.Target = raw ? EscapeRawTarget(rawPath_) : EscapeForTarget(path_, true);
  if (method_ == "POST") {
    // With raw targets the body is the query exactly as written in the URL.
    r.Body = raw ? rawQuery_ : EscapeForBody(query_);
    r.ContentType = contentType_;
  } else if (hasQuery_) {
    // A "?" is appended whenever the URL had one, even with an empty query.
    r.Target += "?" + (raw ? EscapeRawTarget(rawQuery_) : EscapeForTarget(query_, false));
  }
  return r;
}

std::string THttpClient::ResolveLocation(const std::string& location) const {
  // The fragment and any surrounding blanks or control bytes are dropped before resolving.
  std::string loc = location.substr(0, location.find('#'));
  while (!loc.empty() && static_cast<unsigned char>(loc.back()) <= 0x20) loc.pop_back();
  size_t start = 0;
  while (start < loc.size() && static_cast<unsigned char>(loc[start]) <= 0x20) ++start;
  loc.erase(0, start);
  const size_t sep = loc.find("://");
  if (sep != std::string::npos && sep > 0 && loc.find_first_of("/?") > sep) return loc;
  // A protocol-relative "//host/p" takes the current scheme.
  if (loc.compare(0, 2, "//") == 0) return scheme_ + ":" + loc;
  std::string origin = scheme_ + "://" + host_;
  // The port is written only when it differs from the scheme's default.
  if (port_ != (scheme_ == "https" ? 443 : 80)) origin += ":" + std::to_string(port_);
  if (!loc.empty() && loc.front() == '/') return origin + loc;
  if (!loc.empty() && loc.front() == '?') return origin + rawPath_ + loc;
  return origin + rawPath_.substr(0, rawPath_.rfind('/') + 1) + loc;
}

void THttpClient::ExecuteURL(const std::string& url) {
  if (url.empty()) throw EHttpError("THttpClient: no url in execute method");
  SetURL(url);
  stream_.clear();
  status_ = 0;
  retryAfter_.clear();
  bytesRead_.store(0);
  contentLength_.store(1);
  // A client already cancelled fails before any connection is made.
  if (cancelled_.load()) throw EHttpCancelled("THttpClient: request cancelled");
  // One receiver for every hop, so that the time limit covers the redirects too.
  Receiver receiver(*this);
  // With Max 5, hops 0 to 5 are allowed, so at most five redirects are followed and a sixth
  // raises.
  for (int hops = 0;; ++hops) {
    try {
      transport_->Perform(Request(), Limits, receiver);
    } catch (...) {
      receiver.RethrowIfFailed();  // the reason the transport was stopped comes first
      throw;
    }
    receiver.RethrowIfFailed();
    const std::string location = receiver.TakeRedirect();
    // Stops when the transport follows redirects itself or the response was not a redirect.
    if (!Redirects.Own || location.empty()) break;
    if (hops >= Redirects.Max) throw EHttpError("THttpClient: too many redirects");
    const std::string next = ResolveLocation(location);
    // SetURL checks the new target first; a failure there raises before any request is sent.
    SetURL(next);
    if (Redirects.HttpsOnly && scheme_ != "https")
      throw EHttpError("THttpClient: a redirect to a plain address was refused: " + next);
    // Must come after SetURL, which clears it; the redirect target is then sent with its escapes
    // as written.
    rawTarget_ = true;
    // The redirect response's body is dropped so that Stream() holds only the final response.
    stream_.clear();
    bytesRead_.store(0);
    contentLength_.store(1);
  }
  if (OnPacketRead) OnPacketRead(*this);  // the final, empty read
  // Inflation happens once, after the last hop, and its result replaces the received bytes.
  if (IsGzipBody(stream_)) stream_ = InflateGzip(stream_, Limits.MaxInflatedSize);
}
