// Helpers shared by the native tests.
#pragma once

#include <string>
#include <string_view>

namespace sleevo::testing {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + delimiter + name
  std::string file(const std::string& name) const;
  // Writes bytes to file(name) and returns that path.
  std::string write(const std::string& name, std::string_view bytes) const;

private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
// Runs a shell command; returns its exit status and, when out is given, what it printed.
int RunCommand(const std::string& command, std::string* out = nullptr);

}  // namespace sleevo::testing
