// sleevo attach TRACK PICTURE: stores the picture as the track's front cover.
// sleevo detach TRACK: removes the track's first picture, whatever its type.
#include <cstdio>
#include <exception>
#include <string>

#include "cli/Commands.h"
#include "tags/TagCover.h"

namespace sleevo {
namespace {

// Prints the exception's message after "sleevo: " on stderr, then ends the command with status 1
// through CommandExit, which main() turns into the exit status. Being [[noreturn]] lets the
// callers below read their outcome after the try without another path.
[[noreturn]] void Fail(const std::exception& e) {
  std::fprintf(stderr, "sleevo: %s\n", e.what());
  throw CommandExit{1};
}

// The same path as the cover window's commands, with what it did said on the way out.
void RunAttach(const std::string& track, const std::string& picture) {
  // Default-constructed so the try can assign it. Fail never returns, so the printing after the
  // try runs only when the attach succeeded.
  TAttachOutcome outcome;
  try {
    outcome = AttachPictureToTrack(track, picture);
  } catch (const std::exception& e) {
    Fail(e);
  }
  // Three reports: stored, with the byte count and MIME type; not stored on an MP3, where the tag
  // is still rewritten; not stored elsewhere, where nothing is written. IsMp3Track on the path
  // picks between the last two.
  if (outcome.Stored)
    std::printf("attached %s (%zu bytes, %s) to %s as its front cover\n", picture.c_str(), outcome.Bytes,
                outcome.MimeType.c_str(), track.c_str());
  else if (IsMp3Track(track))
    std::printf("%s already holds a front cover without description; it was kept and the tag "
                "rewritten\n", track.c_str());
  else
    std::printf("%s already holds a front cover without description; it was kept and nothing written\n",
                track.c_str());
}

void RunDetach(const std::string& track) {
  TDetachOutcome outcome;
  try {
    outcome = DetachFirstPictureFromTrack(track);
  } catch (const std::exception& e) {
    Fail(e);
  }
  // Nothing removed means nothing written. A negative PictureType marks a picture that had no
  // type, so it reads "no type" instead of a number.
  if (!outcome.Removed)
    std::printf("%s holds no picture; nothing written\n", track.c_str());
  else if (outcome.PictureType < 0)
    std::printf("removed the first picture (no type, %zu bytes) from %s\n", outcome.Bytes, track.c_str());
  else
    std::printf("removed the first picture (type %d, %zu bytes) from %s\n", outcome.PictureType, outcome.Bytes,
                track.c_str());
}

// Runs during static initialisation. The option strings are static because CLI11 keeps references
// to them until parsing and the callbacks run. The detach track has its own variable, so the two
// subcommands never share storage.
static CommandRegistrar reg([](CLI::App& app) {
  auto* attach = app.add_subcommand("attach", "Store a picture in a track (MP3, FLAC, Ogg Vorbis, Opus, MP4) as its front cover");
  static std::string track, picture, detachTrack;
  attach->add_option("TRACK", track, "the track")->required();
  attach->add_option("PICTURE", picture, "the picture file (its bytes are stored unchanged)")->required();
  attach->callback([] { RunAttach(track, picture); });

  auto* detach = app.add_subcommand("detach", "Remove the first picture from a track (MP3, FLAC, Ogg Vorbis, Opus, MP4)");
  detach->add_option("TRACK", detachTrack, "the track")->required();
  detach->callback([] { RunDetach(detachTrack); });
});

}  // namespace
}  // namespace sleevo
