// Names of the cover files in the covers folder. The grabbers write exactly the paths that the
// cover lookup reads, so both build them here.
#pragma once

#include <string>

namespace sleevo {

// Artist or album as it appears in a cover file name: "/" and "\" become "-", and so does every
// character that Windows forbids in a file name (control characters and < > : " | ? *), on every
// platform, so that a covers folder can move between machines.
std::string CoverNamePart(const std::string& text);

// The artist's folder name: CoverNamePart(artist) less one trailing ".". A name that would be
// empty or made only of dots ("." or "..") has its dots turned into "-", so that it can never
// name the covers folder itself or its parent.
std::string CoverFolderName(const std::string& artist);

// The artist's folder under coversDir.
std::string CoverFolder(const std::string& coversDir, const std::string& artist);

// coversDir/<folder>/<artist> - <album>-<sideName>.jpg, sideName being "front" or "back".
std::string CoverSideFile(const std::string& coversDir, const std::string& artist,
                          const std::string& album, const std::string& sideName);

// coversDir/<folder>/<artist> - <album>.jpg, accepted for either side.
std::string CoverSidelessFile(const std::string& coversDir, const std::string& artist,
                              const std::string& album);

// "front" for side 1, "back" for side 2 (and for anything else that is not 1: callers pass 1 or 2).
const char* CoverSideName(int side);

}  // namespace sleevo
