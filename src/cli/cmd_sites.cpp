// sleevo sites --json: the cover sites in the order the player registers them.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "grabbers/Sites.h"

namespace {

// Creates one grabber per registered site, in registration order, only to ask it for its names and
// hosts.
CommandRegistrar reg([](CLI::App& app) {
  auto* cmd = app.add_subcommand("sites", "List the cover sites");
  auto json = std::make_shared<bool>(false);
  cmd->add_flag("--json", *json, "Print as JSON");
  cmd->callback([json] {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TSiteEntry& site : RegisteredSites()) {
      const auto g = site.Create();
      const std::string image = g->ImageHost();
      // Host always comes first; the image host is added only when the site reports one, and
      // otherwise imageHost is null.
      nlohmann::ordered_json hosts = {g->Host()};
      if (!image.empty()) hosts.push_back(image);
      list.push_back({{"name", site.Name},
                      {"class", g->ClassName()},
                      {"siteName", g->SiteName()},
                      {"host", g->Host()},
                      {"imageHost", image.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(image)},
                      {"hosts", hosts}});
    }
    // The plain form prints name, class and host in columns padded to 17 and 23 characters.
    if (*json) {
      std::printf("%s\n", list.dump(2).c_str());
    } else {
      for (const auto& s : list)
        std::printf("%-17s %-23s %s\n", std::string(s["name"]).c_str(), std::string(s["class"]).c_str(),
                    std::string(s["host"]).c_str());
    }
  });
});

}  // namespace
