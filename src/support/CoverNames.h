// Names of the cover files in the covers folder. The grabbers write exactly the paths that the
// cover lookup reads, so both build them here.
#pragma once

#include <string>

namespace sleevo {

// Artist or album as it appears in a cover file name: "/" and "\" become "-", and so does every
// character that Windows forbids in a file name (control characters and < > : " | ? *), on every
// platform, so that a covers folder can move between machines.
std::string CoverNamePart(const std::string& text);

// A file or folder name as Windows can hold it: trailing dots and blanks become "-", and a
// device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any case, with or without an extension
// or blanks after it) gets "_" after it ("con.x" -> "con_.x"). The cover names below apply it on
// Windows.
std::string WindowsSafeName(std::string name);

// The artist's folder name: CoverNamePart(artist) less one trailing ".". A name that would be
// empty or made only of dots ("." or "..") has its dots turned into "-", so that it can never
// name the covers folder itself or its parent. On Windows, then WindowsSafeName.
std::string CoverFolderName(const std::string& artist);

// The artist's folder under coversDir.
std::string CoverFolder(const std::string& coversDir, const std::string& artist);

// coversDir/<folder>/<artist> - <album>-<sideName>.jpg, sideName being "front" or "back" (the
// file name through WindowsSafeName on Windows).
std::string CoverSideFile(const std::string& coversDir, const std::string& artist,
                          const std::string& album, const std::string& sideName);

// coversDir/<folder>/<artist> - <album>.jpg, accepted for either side.
std::string CoverSidelessFile(const std::string& coversDir, const std::string& artist,
                              const std::string& album);

// Whether the file system can hold a file at path: no name in it longer than 255 (bytes here,
// UTF-16 units on Windows), and on Windows the whole path within MAX_PATH.
bool CoverPathFits(const std::string& path);

// "front" for side 1, "back" for side 2 (and for anything else that is not 1: callers pass 1 or 2).
const char* CoverSideName(int side);

}  // namespace sleevo
