// Starts fixture_server.py on 127.0.0.1 for one test (or benchmark) and talks to its control
// host. Header-only so that the benchmark can use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace sleevo::testing {

// Runs the Python fixture server as a child process for the lifetime of one object, which learns
// the port from the child's first output line; routes are then set and recorded requests read back
// over plain HTTP on that port, and the destructor stops the child.
class FixtureServer {
public:
  explicit FixtureServer(const std::string& pagesDir = std::string(SLEEVO_SOURCE_DIR) + "/tests/grabbers/pages",
                         const std::string& tlsDir = std::string())
      : tlsDir_(tlsDir) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    // Two pipes become the child's stdin and stdout; the parent keeps the write end of one and
    // reads the other only for the port line.
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string script = std::string(SLEEVO_SOURCE_DIR) + "/tests/grabbers/fixture_server.py";
      if (tlsDir.empty())
        execlp("python3", "python3", script.c_str(), "--pages", pagesDir.c_str(), static_cast<char*>(nullptr));
      else
        execlp("python3", "python3", script.c_str(), "--pages", pagesDir.c_str(), "--tls", tlsDir.c_str(),
               static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit leaves the parent's copied state alone, and the parent
      // then sees no PORT line and throws.
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    FILE* f = fdopen(out[0], "r");
    char line[64] = "";
    // The child must print "PORT n" as its first line; end of file or any other text counts as a
    // failed start.
    if (!f || !fgets(line, sizeof line, f) || std::sscanf(line, "PORT %d", &port_) != 1)
      throw std::runtime_error("the fixture server did not start");
    fclose(f);
  }
  ~FixtureServer() {
    // Closing the child's stdin gives it end of file before SIGTERM, and waitpid collects it so no
    // zombie process stays behind.
    close(stdin_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Copying is deleted because a copy would signal and wait for the same child a second time.
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  int port() const { return port_; }
  std::string proxy() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // With a TLS folder: the test CA that signed the server's certificate for tunnelled hosts.
  std::string caFile() const { return tlsDir_.empty() ? std::string() : tlsDir_ + "/ca.pem"; }

  // Makes libcurl in this process reach the fictional hosts (and, through tunnels, the TLS
  // hosts) through the server.
  void UseAsProxy() const {
    // These variables apply to the whole process and stay set after the server object is gone.
    setenv("http_proxy", proxy().c_str(), 1);
    setenv("https_proxy", proxy().c_str(), 1);
    // Cleared so no exemption list lets requests bypass the server.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
  }

  void AddRoute(const nlohmann::json& route) const { Control("POST", "/route", route.dump()); }
  void Reset() const { Control("POST", "/reset", ""); }
  nlohmann::json Requests() const { return nlohmann::json::parse(Control("GET", "/requests", "")); }

  // A route that answers with the given bytes.
  void Serve(const std::string& host, const std::string& path, const std::string& bytes,
             nlohmann::json extra = nlohmann::json::object()) const {
    // These keys are written last, so they replace any host, path or data_b64 that extra already
    // held.
    extra["host"] = host;
    extra["path"] = path;
    extra["data_b64"] = Base64(bytes);
    AddRoute(extra);
  }

  // Standard padded Base64; for example "ab" becomes "YWI=" and an empty input gives an empty
  // string.
  static std::string Base64(const std::string& in) {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Full three-byte groups first; the one or two bytes left over are padded with "=" below.
    for (; i + 2 < in.size(); i += 3) {
      const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
      out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
      const unsigned v = uint8_t(in[i]) << 16;
      out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
      const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
      out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
  }

private:
  // A plain HTTP/1.0 exchange with the control host, independent of the client under test.
  std::string Control(const std::string& method, const std::string& path, const std::string& body) const {
    // A fresh connection per call, as HTTP/1.0 closes it after each reply.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      throw std::runtime_error("cannot reach the fixture server");
    }
    std::string req = method + " " + path + " HTTP/1.0\r\nHost: fixture.control\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t sent = 0; sent < req.size();) {
      // MSG_NOSIGNAL turns a peer that has closed into an error return instead of SIGPIPE; a
      // failed send stops sending, and the reply check below then reports the failure.
      const ssize_t n = send(s, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    std::string resp;
    char buf[65536];
    ssize_t n;
    while ((n = recv(s, buf, sizeof buf, 0)) > 0) resp.append(buf, size_t(n));
    close(s);
    const size_t head = resp.find("\r\n\r\n");
    // Offset 9 is where the status code starts in "HTTP/1.x 200"; any status but 200 throws with
    // the first 200 bytes of the reply.
    if (head == std::string::npos || resp.compare(9, 3, "200") != 0)
      throw std::runtime_error("fixture control " + path + " failed: " + resp.substr(0, 200));
    return resp.substr(head + 4);
  }

  std::string tlsDir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// The value of a request's header (first match, any case), or "" when it is absent.
inline std::string HeaderOf(const nlohmann::json& request, const std::string& name) {
  // Headers are taken as [name, value] pairs in the order recorded, so a repeated header yields
  // its first value.
  for (const auto& h : request["headers"]) {
    std::string k = h[0];
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return h[1];
  }
  return std::string();
}
inline bool HasHeader(const nlohmann::json& request, const std::string& name) {
  for (const auto& h : request["headers"]) {
    std::string k = h[0];
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace sleevo::testing
