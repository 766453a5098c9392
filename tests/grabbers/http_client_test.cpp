// The HTTP client: request rules without a network, then the wire and the bounds against the
// loopback fixture server through the native transport.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FixtureServer.h"
#include "grabbers/HttpClient.h"

using sleevo::testing::FixtureServer;
using sleevo::testing::HasHeader;
using sleevo::testing::HeaderOf;

namespace {

// One row of the request table: the method and URL handed to the client, then the host, port,
// target and body that Request() must produce from them.
struct RequestCase {
  const char* method;
  const char* url;
  const char* host;
  int port;
  const char* target;
  const char* body;
};

// Request() only builds the request from what SetURL parsed, so no connection is made. For
// example, "site.example" with no scheme becomes host "site.example", port 80 and target "/".
TEST(HttpClientRules, RequestFromUrlAndMethod) {
  const RequestCase cases[] = {
      // No scheme: http:// in front; default path "/".
      {"get", "site.example", "site.example", 80, "/", ""},
      {"GET", "https://site.example/a", "site.example", 443, "/a", ""},
      {"GET", "http://site.example:8080/x/y.php?a=1&b=2", "site.example", 8080, "/x/y.php?a=1&b=2", ""},
      // Escapes are decoded: "%25" is a literal "%", which goes out escaped again; "%41" is "A".
      {"GET", "http://h.example/p?l=100%25 %41", "h.example", 80, "/p?l=100%25%20A", ""},
      // "+" always leaves as %2B; blanks, CR and LF can never split the request line.
      {"GET", "http://h.example/s?l=C+C Music\r\nX-Evil: 1", "h.example", 80,
       "/s?l=C%2BC%20Music%0D%0AX-Evil:%201", ""},
      // Non-ASCII bytes (tag text in the system code page) are escaped byte by byte.
      {"GET", "http://h.example/s?l=\xB3\xF3", "h.example", 80, "/s?l=%B3%F3", ""},
      // "#" is data in a query that holds tag text, not a fragment.
      {"GET", "http://h.example/s?l=Sharp #9", "h.example", 80, "/s?l=Sharp%20%239", ""},
      // POST: the target is the path alone, the query becomes the body as typed, "+" as %2B.
      {"post", "http://h.example/coversuche.php?cate=2&q=Abba Gold+1", "h.example", 80, "/coversuche.php",
       "cate=2&q=Abba Gold%2B1"},
      {"POST", "h.example/x.php", "h.example", 80, "/x.php", ""},
  };
  // A fresh client for each row keeps a method or URL from the previous row out of the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    THttpClient http;
    http.SetRequestMethod(c.method);
    http.SetURL(c.url);
    const THttpRequest r = http.Request();
    EXPECT_EQ(r.Host, c.host);
    EXPECT_EQ(r.Port, c.port);
    EXPECT_EQ(r.Target, c.target);
    EXPECT_EQ(r.Body, c.body);
    // The check compares against RequestMethod() because the table also holds "post" in lower
    // case. Only POST carries the form content type; GET leaves it empty.
    const bool post = std::string(http.RequestMethod()) == "POST";
    EXPECT_EQ(r.ContentType, post ? "application/x-www-form-urlencoded" : "");
  }
}

// The method name is upper-cased when it is set, and the content type follows the method: setting
// "Get" after "post" clears it back to empty.
TEST(HttpClientRules, MethodAndContentType) {
  THttpClient http;
  EXPECT_EQ(http.RequestMethod(), "GET");
  http.SetRequestMethod("post");
  EXPECT_EQ(http.RequestMethod(), "POST");
  EXPECT_EQ(http.ContentType(), "application/x-www-form-urlencoded");
  http.SetRequestMethod("Get");
  EXPECT_EQ(http.RequestMethod(), "GET");
  EXPECT_EQ(http.ContentType(), "");
}

// An empty URL is refused only by ExecuteURL, with its own message. Every URL in the loop is
// refused already by SetURL: no host, a blank in the host, port 0, a port above 65535, a port with
// trailing letters, the ftp scheme, and user info before the host.
TEST(HttpClientRules, BadUrlsRaise) {
  THttpClient http;
  // The try with FAIL after the call lets the test compare the exact message, which EXPECT_THROW
  // cannot do.
  try {
    http.ExecuteURL("");
    FAIL() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_STREQ(e.what(), "THttpClient: no url in execute method");
  }
  for (const char* url : {"http://", "http://bad host/", "http://h.example:0/", "http://h.example:99999/",
                          "http://h.example:80x/", "ftp://h.example/", "http://user@h.example/"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(http.SetURL(url), EHttpError);
  }
}

// With KeepEscapes set, valid escapes such as %26, %2F and %2B go out unchanged and "+" stays "+".
// An invalid "%zz" has its "%" escaped to %25. Blanks, "#", CR and LF are still escaped, so the
// request line cannot be split in this mode either.
TEST(HttpClientRules, KeptEscapesGoOutAsWritten) {
  const struct {
    const char* url;
    const char* target;
  } cases[] = {
      {"https://h.example/ws/?query=a%26b%20c%2B&x=1 2", "/ws/?query=a%26b%20c%2B&x=1%202"},
      {"https://h.example/p%2Fq/r s?%zz+#", "/p%2Fq/r%20s?%25zz+%23"},
      {"https://h.example/x?a=\r\nHost: evil", "/x?a=%0D%0AHost:%20evil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    THttpClient http;
    http.KeepEscapes = true;
    http.SetURL(c.url);
    EXPECT_EQ(http.Request().Target, c.target);
  }
}

TEST(HttpClientRules, RedirectLocationsResolveAgainstTheCurrentAddress) {
  THttpClient http;
  http.SetURL("https://h.example:8443/a/b/c?q=1");
  const struct {
    const char* location;
    const char* resolved;
  } cases[] = {
      {"https://x.example/p?q", "https://x.example/p?q"},
      {"HTTP://x.example", "HTTP://x.example"},
      {"//x.example/p", "https://x.example/p"},
      {"/p?x=1", "https://h.example:8443/p?x=1"},
      {"d/e", "https://h.example:8443/a/b/d/e"},
      {"?z", "https://h.example:8443/a/b/c?z"},
      {" /p#part ", "https://h.example:8443/p"},
      {"/x?next=http://y.example/", "https://h.example:8443/x?next=http://y.example/"},
  };
  for (const auto& c : cases) EXPECT_EQ(http.ResolveLocation(c.location), c.resolved) << c.location;
  // After switching to plain http on its default port, the resolved address carries no port.
  http.SetURL("http://h.example/");
  EXPECT_EQ(http.ResolveLocation("/p"), "http://h.example/p");
}

// The first two inputs differ only in the fifth byte, the first byte of the gzip time stamp. Only
// the all-zero form counts as gzip, and a JPEG start is not mistaken for it.
TEST(HttpClientRules, GzipBodiesAreRecognisedOnlyWithTheZeroTimeStampHeader) {
  EXPECT_TRUE(IsGzipBody(std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00rest", 12)));
  EXPECT_FALSE(IsGzipBody(std::string("\x1F\x8B\x08\x00\x01\x00\x00\x00rest", 12)));
  EXPECT_FALSE(IsGzipBody(std::string("\xFF\xD8\xFF\xE0", 4)));
  // A correct header followed by bytes that do not inflate must raise EHttpError.
  EXPECT_THROW(InflateGzip(std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00garbage", 15), 1 << 20), EHttpError);
}

// The fixture server acts as the client's proxy, which is why recorded targets are absolute URLs.
// The short limits (1 s idle, 4 s total) let the misbehaving routes fail quickly. The caps are 4
// MiB for the body and 8 MiB after inflating.
class HttpClientWire : public ::testing::Test {
protected:
  void SetUp() override {
    server.UseAsProxy();
    http.Limits.ConnectTimeoutMs = 2000;
    http.Limits.IdleTimeoutMs = 1000;
    http.Limits.TotalTimeoutMs = 4000;
    http.Limits.MaxBodySize = 4 << 20;
    http.Limits.MaxInflatedSize = 8 << 20;
  }
  FixtureServer server;
  THttpClient http;
};

// On the wire both requests are HTTP/1.0. The GET target escapes the blank and "+", but keeps "/"
// and the re-escaped "%25". The POST body goes out as typed, except that "+" becomes %2B. Only
// User-Agent and Host are sent to both, and Content-Type is added for POST alone.
TEST_F(HttpClientWire, GetAndPostReachTheServerAsTheSitesExpect) {
  server.Serve("h.example", "/s.php", "page");
  http.SetRequestMethod("GET");
  // "%25" decodes to "%" and goes out escaped again, so the server sees %25, not a bare percent.
  http.ExecuteURL("http://h.example/s.php?l=AC/DC +1%25");
  EXPECT_EQ(http.Stream(), "page");
  http.SetRequestMethod("POST");
  http.ExecuteURL("http://h.example/s.php?cate=2&q=Abba Gold+");
  const auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);

  EXPECT_EQ(reqs[0]["method"], "GET");
  EXPECT_EQ(reqs[0]["version"], "HTTP/1.0");
  EXPECT_EQ(reqs[0]["target"], "http://h.example/s.php?l=AC/DC%20%2B1%25");
  EXPECT_EQ(reqs[0]["body"], "");

  EXPECT_EQ(reqs[1]["method"], "POST");
  EXPECT_EQ(reqs[1]["version"], "HTTP/1.0");
  EXPECT_EQ(reqs[1]["target"], "http://h.example/s.php");
  EXPECT_EQ(reqs[1]["body"], "cate=2&q=Abba Gold%2B");
  EXPECT_EQ(HeaderOf(reqs[1], "Content-Type"), "application/x-www-form-urlencoded");
  for (const auto& r : reqs) {
    EXPECT_EQ(HeaderOf(r, "User-Agent"), "sleevo");
    EXPECT_EQ(HeaderOf(r, "Host"), "h.example");
    EXPECT_FALSE(HasHeader(r, "Referer"));
    EXPECT_FALSE(HasHeader(r, "Accept"));
    EXPECT_FALSE(HasHeader(r, "Accept-Encoding"));
  }
  EXPECT_FALSE(HasHeader(reqs[0], "Content-Type"));
}

// The body here is 2600 letters plus 29 more bytes, 2629 in all. "/nolength" is sent without a
// Content-Length header, and "/empty" has an empty body.
TEST_F(HttpClientWire, BodyArrivesInBlocksWithProgress) {
  std::string body;
  for (int i = 0; i < 2600; ++i) body += char('a' + i % 26);
  // The bytes after "\x1a" stay in Stream(), but the line cursor yields only three lines, so it
  // stops at that byte.
  body += "\r\nsecond line\nthird\x1a" "after end";
  server.Serve("h.example", "/big", body);
  server.Serve("h.example", "/nolength", "abc", {{"no_length", true}});
  server.Serve("h.example", "/empty", "");

  std::vector<int64_t> progress;
  // Each event records the running byte count at that moment.
  http.OnPacketRead = [&](THttpClient& sender) { progress.push_back(sender.BytesRead()); };
  http.ExecuteURL("http://h.example/big");
  EXPECT_EQ(http.Stream(), body);
  EXPECT_EQ(http.ContentLength(), int64_t(body.size()));
  EXPECT_EQ(http.BytesRead(), int64_t(body.size()));
  // One event per block of at most 1024 bytes, then one for the final, empty read.
  ASSERT_GE(progress.size(), 4u);
  // 2629 bytes in blocks of at most 1024 need at least three reads, plus the final empty read,
  // which matches the minimum of four events.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i] - progress[i - 1], 1024);
  EXPECT_EQ(progress.back(), int64_t(body.size()));
  // The last two entries are equal because the final event comes from the empty read that ends the
  // body and adds no bytes.
  EXPECT_EQ(progress[progress.size() - 2], int64_t(body.size()));
  std::vector<std::string> lines;
  for (TLineCursor c = http.Lines(); !c.Eof();) lines.emplace_back(c.Next());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "second line");
  EXPECT_EQ(lines[2], "third");

  http.ExecuteURL("http://h.example/nolength");
  EXPECT_EQ(http.Stream(), "abc");
  // Without a Content-Length header, and also for an empty body, ContentLength() reports 1 rather
  // than the byte count.
  EXPECT_EQ(http.ContentLength(), 1);
  http.ExecuteURL("http://h.example/empty");
  EXPECT_EQ(http.Stream(), "");
  EXPECT_EQ(http.ContentLength(), 1);
}

// A gzip answer comes back already inflated. A 404 answer does not raise; its page becomes the
// Stream() like any other body.
TEST_F(HttpClientWire, GzipBodyIsInflatedAndErrorPagesComeBackAsBodies) {
  server.Serve("h.example", "/z", "<html>inflated</html>", {{"gzip", true}});
  server.Serve("h.example", "/missing", "<html>gone</html>", {{"status", 404}});
  http.ExecuteURL("http://h.example/z");
  EXPECT_EQ(http.Stream(), "<html>inflated</html>");
  http.ExecuteURL("http://h.example/missing");
  EXPECT_EQ(http.Stream(), "<html>gone</html>");
}

// With default settings the redirect is followed to a different host, and only the final body is
// kept.
TEST_F(HttpClientWire, RedirectsAreFollowed) {
  server.AddRoute({{"host", "h.example"}, {"path", "/old"}, {"behaviour", "redirect"},
                   {"location", "http://other.example/new"}});
  server.Serve("other.example", "/new", "moved here");
  http.ExecuteURL("http://h.example/old");
  EXPECT_EQ(http.Stream(), "moved here");
}

// With Redirects.Own the client follows redirects itself. The location "/b%26c?d=%2B1" is sent
// exactly as written, and the server matches it to the route "/b&c" after decoding. The chain /a,
// /b&c, /end takes two hops, so Max = 1 fails on the second. With HttpsOnly, a plain-http target
// is refused before it is requested.
TEST_F(HttpClientWire, OwnRedirectsAreBoundedSentAsWrittenAndKeptToHttps) {
  const auto redirect = [&](const char* path, const char* location) {
    server.AddRoute({{"host", "h.example"}, {"path", path}, {"behaviour", "redirect"}, {"status", 307},
                     {"location", location}});
  };
  redirect("/a", "/b%26c?d=%2B1");
  redirect("/b&c", "http://other.example/end");
  server.Serve("other.example", "/end", "arrived");
  http.Redirects.Own = true;
  http.Redirects.HttpsOnly = false;
  http.ExecuteURL("http://h.example/a");
  EXPECT_EQ(http.Stream(), "arrived");
  std::vector<std::string> targets;
  for (const auto& r : server.Requests()) targets.push_back(r["target"]);
  EXPECT_EQ(targets, (std::vector<std::string>{"http://h.example/a", "http://h.example/b%26c?d=%2B1",
                                               "http://other.example/end"}));

  http.Redirects.Max = 1;
  try {
    http.ExecuteURL("http://h.example/a");
    FAIL() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_STREQ(e.what(), "THttpClient: too many redirects");
  }
  http.Redirects.Max = 5;
  http.Redirects.HttpsOnly = true;
  // Reset clears the routes and the recorded requests, so the count of one afterwards covers only
  // the refused run: the first hop was made and the plain target never was.
  server.Reset();
  redirect("/a", "http://other.example/end");
  server.Serve("other.example", "/end", "arrived");
  try {
    http.ExecuteURL("http://h.example/a");
    FAIL() << "no error";
  } catch (const EHttpError& e) {
    EXPECT_STREQ(e.what(), "THttpClient: a redirect to a plain address was refused: http://other.example/end");
  }
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Every misbehaviour ends with an error, within the bounds, and the client works afterwards.
TEST_F(HttpClientWire, MisbehavingServersEndInErrors) {
  // Each behaviour gets its own route on bad.example under a path of the same name.
  const char* behaviours[] = {"hang", "trickle", "reset", "huge", "gzipbomb"};
  for (const char* b : behaviours) server.AddRoute({{"host", "bad.example"}, {"path", std::string("/") + b}, {"behaviour", b}});
  server.Serve("h.example", "/ok", "fine");
  for (const char* b : behaviours) {
    SCOPED_TRACE(b);
    EXPECT_THROW(http.ExecuteURL(std::string("http://bad.example/") + b), EHttpError);
    // Even after a failure, Stream() holds no more than MaxInflatedSize bytes, so a huge answer or
    // a gzip bomb cannot leave an unbounded buffer.
    EXPECT_LE(int64_t(http.Stream().size()), http.Limits.MaxInflatedSize);
    // The same client must then fetch a normal page, so a failed request does not spoil the next
    // one.
    EXPECT_NO_THROW(http.ExecuteURL("http://h.example/ok"));
    EXPECT_EQ(http.Stream(), "fine");
  }
}

TEST_F(HttpClientWire, NothingListeningIsAnError) {
  // http_proxy is unset so this request goes straight to the loopback port instead of through the
  // fixture server.
  unsetenv("http_proxy");
  // A port that was just free: bind, note it, close.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The zeroed port lets the system choose a free one, and getsockname reads it back. The socket
  // is closed without ever listening, so nothing accepts on that port.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  close(s);
  EXPECT_THROW(http.ExecuteURL("http://127.0.0.1:" + std::to_string(port) + "/"), EHttpError);
}

// The timeouts are raised far beyond the trickle, so only Cancel can end the request. The stopper
// waits for the first packet event, so Cancel lands while data is arriving. Cancellation raises
// EHttpCancelled, not a timeout error.
TEST_F(HttpClientWire, CancelFromAnotherThreadStopsARunningRequest) {
  server.AddRoute({{"host", "bad.example"}, {"path", "/slow"}, {"behaviour", "trickle"}});
  http.Limits.IdleTimeoutMs = 30000;
  http.Limits.TotalTimeoutMs = 60000;
  std::atomic<bool> started{false};
  http.OnPacketRead = [&](THttpClient&) { started = true; };
  std::thread stopper([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    http.Cancel();
  });
  EXPECT_THROW(http.ExecuteURL("http://bad.example/slow"), EHttpCancelled);
  stopper.join();
  // Stays cancelled until reset: a shut-down must not be undone by the next grabber.
  EXPECT_THROW(http.ExecuteURL("http://bad.example/slow"), EHttpCancelled);
  // ResetCancel clears the cancelled state; until it is called, every ExecuteURL raises
  // EHttpCancelled.
  http.ResetCancel();
  server.Serve("h.example", "/ok", "fine");
  http.ExecuteURL("http://h.example/ok");
  EXPECT_EQ(http.Stream(), "fine");
}

}  // namespace
