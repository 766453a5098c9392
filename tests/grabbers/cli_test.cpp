// The sleevo tool's grab and sites commands.
#include <nlohmann/json.hpp>

#include "GrabberFixture.h"

namespace {

class GrabCommand : public GrabberTest {
protected:
  int Grab(const std::string& args, std::string* out) {
    const std::string cmd = "http_proxy=" + server.proxy() + " " + SLEEVO_BINARY_DIR + "/sleevo grab " + args +
                            " --covers '" + tmp.file("covers") + "' --temp '" + tmp.file("temp") + "' 2>&1";
    return sleevo::testing::RunCommand(cmd, out);
  }
};

TEST_F(GrabCommand, PrintsTheLogTheResultAndTheSavedFile) {
  server.Serve("imagenes-metal.example", "/m/12.jpg", jpeg);
  std::string out;
  EXPECT_EQ(Grab("--site metal --artist Metallica --album 'Kill Em All' --side back", &out), 0) << out;
  const std::string saved = Covers("Metallica/Metallica - Kill Em All-back.jpg");
  EXPECT_NE(out.find("searching:Metallica\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     Finish\nresult: 0\nsaved: " + saved + "\n"), std::string::npos) << out;
  EXPECT_EQ(sleevo::ReadWholeFile(saved), jpeg);

  out.clear();
  EXPECT_EQ(Grab("--site metal --artist Metallica --album 'Garage Inc.'", &out), 1);
  EXPECT_NE(out.find("result: -3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("saved:"), std::string::npos);
  out.clear();
  EXPECT_NE(Grab("--site nowhere --artist a --album b", &out), 0);
}

TEST(SitesCommand, ListsTheSitesInRegistrationOrder) {
  std::string out;
  ASSERT_EQ(sleevo::testing::RunCommand(std::string(SLEEVO_BINARY_DIR) + "/sleevo sites --json", &out), 0);
  const auto sites = nlohmann::json::parse(out);
  ASSERT_EQ(sites.size(), 4u);
  const char* names[] = {"audio", "german", "metal", "polish"};
  const char* classes[] = {"TAudioSiteGrabber", "TGermanSiteGrabber", "TMetalSiteGrabber", "TPolishSiteGrabber"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sites[i]["name"], names[i]);
    EXPECT_EQ(sites[i]["class"], classes[i]);
    const std::string host = sites[i]["host"];
    EXPECT_EQ(sites[i]["siteName"], host);
    EXPECT_EQ(host.substr(host.size() - 8), ".example");
    EXPECT_EQ(sites[i]["imageHost"].is_null(), i != 2);
  }
  EXPECT_EQ(sites[2]["imageHost"], "imagenes-metal.example");
}

}  // namespace
