/*
 * Builds the names and paths of cover files and folders from artist and album, and checks whether
 * a path fits the file system's limits. Every part of a name goes through CoverNamePart, and on
 * Windows whole names also go through WindowsSafeName, so a name that one machine writes is one
 * another can read. CoverSideFile and CoverSidelessFile join the folder from CoverFolder with a
 * file name from CoverFileName.
 */
#include "support/CoverNames.h"

#include "support/sysutils.h"

namespace sleevo {

namespace {

bool ForbiddenInFileName(unsigned char c) {
  switch (c) {
    case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
      return true;
    default:
      // Every control character below 32 is forbidden as well; DEL (127) and bytes above it are
      // allowed.
      return c < 32;
  }
}

#ifdef _WIN32
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool IsDeviceName(const std::string& stem) {
  std::string s;
  for (char c : stem) s.push_back(UpperAscii(c));
  if (s == "CON" || s == "PRN" || s == "AUX" || s == "NUL") return true;
  // Only the digits 1 to 9 are covered, so "COM0" and "COM10" pass as ordinary names.
  return s.size() == 4 && (s.compare(0, 3, "COM") == 0 || s.compare(0, 3, "LPT") == 0) && s[3] >= '1' && s[3] <= '9';
}

std::string JoinUnder(const std::string& dir, const std::string& name) {
  // An empty dir gives the bare name, and a dir that already ends in the delimiter gets no second
  // one.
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

std::string WindowsSafeName(std::string name) {
  // Windows drops trailing dots and blanks from a name, so "Abc." would be stored as "Abc".
  for (size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i) name[i - 1] = '-';
  // A device name stays a device with any extension and with blanks before it: "con.x" and
  // "NUL .jpg" open devices, not files.
  const size_t dot = name.find('.');
  // The device check looks only at the part before the first dot, with trailing blanks trimmed;
  // "_" goes in at the dot, after the blanks. For example, "NUL .jpg" becomes "NUL _.jpg".
  size_t stemEnd = dot == std::string::npos ? name.size() : dot;
  size_t bare = stemEnd;
  while (bare > 0 && name[bare - 1] == ' ') --bare;
  // The trailing-dot step ran first, so "con." has already become "con-" and is no longer a device
  // name.
  if (IsDeviceName(name.substr(0, bare))) name.insert(stemEnd, "_");
  return name;
}

std::string CoverFolderName(const std::string& artist) {
  std::string dir = CoverNamePart(artist);
  // Only one dot is dropped: "a." gives "a", but "a.." gives "a.", which WindowsSafeName then
  // turns into "a-".
  if (!dir.empty() && dir.back() == '.') dir.pop_back();
  // Also true for an empty string. "..." loses one dot to ".." and then becomes "--", and ""
  // becomes "-".
  if (dir.find_first_not_of('.') == std::string::npos) {
    for (char& c : dir) c = '-';
    if (dir.empty()) dir = "-";
  }
  return kWindowsNames ? WindowsSafeName(dir) : dir;
}

std::string CoverFolder(const std::string& coversDir, const std::string& artist) {
  return JoinUnder(coversDir, CoverFolderName(artist));
}

std::string CoverFileName(const std::string& artist, const std::string& album, const std::string& suffix) {
  // For example, artist "AC/DC", album "Live" and suffix "-front" give "AC-DC - Live-front.jpg".
  const std::string name = CoverNamePart(artist) + " - " + CoverNamePart(album) + suffix + ".jpg";
  return kWindowsNames ? WindowsSafeName(name) : name;
}

std::string CoverSideFile(const std::string& coversDir, const std::string& artist,
                          const std::string& album, const std::string& sideName) {
  return CoverFolder(coversDir, artist) + PathDelim + CoverFileName(artist, album, "-" + sideName);
}

std::string CoverSidelessFile(const std::string& coversDir, const std::string& artist,
                              const std::string& album) {
  return CoverFolder(coversDir, artist) + PathDelim + CoverFileName(artist, album, "");
}

bool CoverPathFits(const std::string& path) {
#ifdef _WIN32
  // Without the long-path prefix Windows takes no path of MAX_PATH characters or more, and no
  // folder path that leaves less than twelve of them.
  const std::u16string wide = SystemToWide(path);
  // With no delimiter the path is a bare name and only the total length limit applies.
  const size_t folderEnd = wide.find_last_of(u"\\/");
  // 260 is MAX_PATH; a folder end at index 248 or more leaves fewer than twelve characters for the
  // name, counted in UTF-16 units.
  if (wide.size() >= 260 || (folderEnd != std::u16string::npos && folderEnd >= 248)) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = wide.find_first_of(u"\\/", start);
    // Each component between delimiters, the last one included, may have at most 255 units; an
    // empty component passes.
    if ((end == std::u16string::npos ? wide.size() : end) - start > 255) return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
#else
  // 4096 bytes is the path limit used here, and each component is limited to 255 bytes.
  if (path.size() >= 4096) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    if ((end == std::string::npos ? path.size() : end) - start > 255) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
#endif
}

const char* CoverSideName(int side) { return side == 2 ? "back" : "front"; }

}  // namespace sleevo
