// The JSON answers of the documented services (the MusicBrainz search and the Cover Art
// Archive's listings, the iTunes Search API, Deezer's search), read as a stream of events: only the fields the grabber uses are kept, so that what an answer costs is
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
  bool Compilation = false; // "Compilation" among the secondary types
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

// One album of an iTunes or Deezer search answer, texts in UTF-8 as sent.
struct TServiceAlbum {
  std::string Artist;
  std::string Title;
  std::string Type;          // iTunes "collectionType", Deezer "record_type"
  std::string Picture;       // iTunes "artworkUrl100", Deezer "cover_xl"
  std::string SmallPicture;  // Deezer "cover_big"
};

struct TServiceAnswer {
  std::vector<TServiceAlbum> Albums;  // with a title and a picture, at most kMaxServiceAlbums
  std::string Error;                  // the service's own reason when the answer is an error
};

inline constexpr size_t kMaxServiceAlbums = 1000;
// Raise EGrabberError when the body is not JSON or nests too deep.
TServiceAnswer ParseITunesSearch(std::string_view body);
TServiceAnswer ParseDeezerSearch(std::string_view body);

// True for a MusicBrainz identifier: 36 characters, lower-case hexadecimal in groups 8-4-4-4-12.
bool IsMbid(std::string_view text);
