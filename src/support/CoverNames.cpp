#include "support/CoverNames.h"

#include "support/sysutils.h"

namespace sleevo {

namespace {

bool ForbiddenInFileName(unsigned char c) {
  switch (c) {
    case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
      return true;
    default:
      return c < 32;
  }
}

std::string JoinUnder(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == PathDelim) return dir + name;
  return dir + PathDelim + name;
}

}  // namespace

std::string CoverNamePart(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (ForbiddenInFileName(static_cast<unsigned char>(c))) c = '-';
  return out;
}

std::string CoverFolderName(const std::string& artist) {
  std::string dir = CoverNamePart(artist);
  if (!dir.empty() && dir.back() == '.') dir.pop_back();
  if (dir.find_first_not_of('.') == std::string::npos) {
    for (char& c : dir) c = '-';
    if (dir.empty()) dir = "-";
  }
  return dir;
}

std::string CoverFolder(const std::string& coversDir, const std::string& artist) {
  return JoinUnder(coversDir, CoverFolderName(artist));
}

std::string CoverSideFile(const std::string& coversDir, const std::string& artist,
                          const std::string& album, const std::string& sideName) {
  return CoverFolder(coversDir, artist) + PathDelim + CoverNamePart(artist) + " - " +
         CoverNamePart(album) + "-" + sideName + ".jpg";
}

std::string CoverSidelessFile(const std::string& coversDir, const std::string& artist,
                              const std::string& album) {
  return CoverFolder(coversDir, artist) + PathDelim + CoverNamePart(artist) + " - " +
         CoverNamePart(album) + ".jpg";
}

const char* CoverSideName(int side) { return side == 2 ? "back" : "front"; }

}  // namespace sleevo
