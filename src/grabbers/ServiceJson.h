// The JSON answers of the MusicBrainz search and of the Cover Art Archive's listings, read as a
// stream of events: only the fields the grabber uses are kept, so that what an answer costs is
// bounded by its size whatever its shape, and nesting deeper than any real answer is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One release group of a search answer; texts in UTF-8 as the service sends them.
struct TReleaseGroup {
  std::string Id;
  std::string Title;
  std::string Artist;       // the artist credit: names and join phrases in order
  std::string PrimaryType;  // "Album", "Single", ...
  int Score = 0;            // 0..100; missing or out of range: 0
};

// The release groups in the order listed that have an identifier (IsMbid: it goes into addresses)
// and a title, at most kMaxReleaseGroups of them; the rest of the answer is read and dropped, so
// that an answer of a million empty groups costs no more than one. Raises EGrabberError when the
// body is not JSON or nests too deep; an answer without "release-groups" lists none.
inline constexpr size_t kMaxReleaseGroups = 1000;
std::vector<TReleaseGroup> ParseReleaseGroupSearch(std::string_view body);

// What a release group's cover listing says: the release whose pictures it shows, and whether
// one of them is a front or a back.
struct TCoverListing {
  std::string ReleaseId;  // empty when "release" does not name a release by its identifier
  bool HasFront = false;
  bool HasBack = false;
};

TCoverListing ParseCoverListing(std::string_view body);

// True for a MusicBrainz identifier: 36 characters, lower-case hexadecimal in groups 8-4-4-4-12.
bool IsMbid(std::string_view text);
