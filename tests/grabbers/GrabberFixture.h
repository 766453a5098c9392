// A grabber wired to a temporary folder, a log and the loopback fixture server.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FixtureServer.h"
#include "MakeJpeg.h"
#include "common/TestUtil.h"
#include "grabbers/DownloadCoverInterface.h"
#include "support/sysutils.h"

// One test CA and server certificate for the whole test program, made on first use.
inline const std::string& FixtureTlsDir() {
  static const sleevo::testing::TempDir dir;
  static const std::string path = dir.file("tls");
  return path;
}

class GrabberTest : public ::testing::Test {
protected:
  void SetUp() override {
    server.UseAsProxy();
    sleevo::ForceDirectories(tmp.file("temp"));
  }

  template <class G>
  std::unique_ptr<G> Make() {
    auto g = std::make_unique<G>();
    g->SetTempPath(tmp.file("temp") + sleevo::PathDelim);
    g->SetCoversPath(tmp.file("covers"));
    g->Log = [this](const std::string& line) { log.push_back(line); };
    g->HTTP.Limits.ConnectTimeoutMs = 2000;
    g->HTTP.Limits.IdleTimeoutMs = 1000;
    g->HTTP.Limits.TotalTimeoutMs = 4000;
    g->HTTP.CAFile = server.caFile();
    return g;
  }

  std::string Covers(const std::string& rel) const { return tmp.file("covers") + "/" + rel; }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  // Full addresses of the recorded requests ("METHOD url"), https:// for those in a tunnel.
  std::vector<std::string> Urls() const {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) out.push_back(std::string(r["method"]) + " " + std::string(r["url"]));
    return out;
  }
  // Targets of the recorded requests ("METHOD target [body]"), in order.
  std::vector<std::string> Wire() const {
    std::vector<std::string> out;
    for (const auto& r : server.Requests()) {
      std::string s = std::string(r["method"]) + " " + std::string(r["target"]);
      const std::string body = r["body"];
      if (!body.empty()) s += " [" + body + "]";
      out.push_back(s);
    }
    return out;
  }

  sleevo::testing::FixtureServer server{std::string(SLEEVO_SOURCE_DIR) + "/tests/grabbers/pages", FixtureTlsDir()};
  sleevo::testing::TempDir tmp;
  std::vector<std::string> log;
  const std::string jpeg = sleevo::testing::MakeJpeg(40, 30);
};
