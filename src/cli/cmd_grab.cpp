// sleevo grab --site NAME --artist A --album B [--side front|back] --covers DIR [--temp DIR]
// [--size 500|1200] [--ca-file PEM]:
// one grabber's GetCover, with its log lines, its result code and, on 0, the saved file.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "grabbers/Sites.h"
#include "grabbers/cover_art_archive.h"
#include "support/CoverNames.h"
#include "support/sysutils.h"

namespace {

// Short names in registration order; they are the only values --site accepts.
std::vector<std::string> SiteNames() {
  std::vector<std::string> names;
  for (const TSiteEntry& s : RegisteredSites()) names.push_back(s.Name);
  return names;
}

struct GrabOptions {
  std::string site, artist, album, side = "front", covers, temp, caFile;
  int size = 1200;
};

// CreateSiteGrabber returns null for a name it does not know. The IsMember check should stop that
// earlier, but the null is still turned into a CLI validation error.
void RunGrab(const GrabOptions& o) {
  auto grabber = CreateSiteGrabber(o.site);
  if (!grabber) throw CLI::ValidationError("--site", "unknown site " + o.site);
  grabber->SetCoversPath(o.covers);
  // With no --temp the tool's own temporary folder is used; a given folder gets a trailing
  // delimiter added.
  grabber->SetTempPath(o.temp.empty() ? sleevo::OwnTempDir() : sleevo::IncludeTrailingDelimiter(o.temp));
  // Each log line goes to stdout as the grabber produces it, ahead of the result lines.
  grabber->Log = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  // Only the Cover Art Archive grabber takes a picture size; for every other site --size has no
  // effect.
  if (auto* archive = dynamic_cast<TCoverArtArchiveGrabber*>(grabber.get())) archive->SetThumbnailSize(o.size);
  if (!o.caFile.empty()) grabber->HTTP.CAFile = o.caFile;
  // Back is kind 2 and front is kind 1. The same number goes to GetCover and to CoverSideName,
  // which names the saved file.
  const int kind = o.side == "back" ? 2 : 1;
  const int result = grabber->GetCover(o.artist, o.album, kind);
  std::printf("result: %d\n", result);
  if (result == 0) {
    // The path uses the grabber's Artist() and Album() as they stand after GetCover, not the
    // option text.
    std::printf("saved: %s\n", sleevo::CoverSideFile(o.covers, grabber->Artist(), grabber->Album(),
                                                     sleevo::CoverSideName(kind)).c_str());
  }
  std::fflush(stdout);
  // Always ends by throwing: status 0 for result 0, 1 for any other result. The flush before it
  // keeps the printed lines ahead of the exit.
  throw CommandExit{result == 0 ? 0 : 1};
}

CommandRegistrar reg([](CLI::App& app) {
  // Held by a shared_ptr so the options outlive this lambda; the callback keeps it alive by
  // capturing it by value.
  auto o = std::make_shared<GrabOptions>();
  auto* cmd = app.add_subcommand("grab", "Fetch one cover from one cover site");
  cmd->add_option("--site", o->site, "Cover site")->required()->check(CLI::IsMember(SiteNames()));
  cmd->add_option("--artist", o->artist, "Artist as in the track's tag")->required();
  cmd->add_option("--album", o->album, "Album as in the track's tag")->required();
  cmd->add_option("--side", o->side, "front or back")->check(CLI::IsMember({"front", "back"}));
  cmd->add_option("--covers", o->covers, "Covers folder")->required();
  cmd->add_option("--temp", o->temp, "Folder for the scratch pages (default: the system's temporary folder)");
  cmd->add_option("--size", o->size, "Picture size of the Cover Art Archive: 500 or 1200")
      ->check(CLI::IsMember({500, 1200}));
  cmd->add_option("--ca-file", o->caFile, "PEM file of the authorities HTTPS servers are checked against "
                                          "(default: the system's)");
  cmd->callback([o] { RunGrab(*o); });
});

}  // namespace
