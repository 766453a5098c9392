/*
 * TempDir makes a uniquely named folder under the system temporary folder, gives and writes paths
 * inside it, and removes the whole tree when destroyed. ReadFile loads a whole file as bytes, and
 * RunCommand collects a shell command's output through popen.
 */
#include "TestUtil.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace sleevo::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  // Up to 100 random names are tried, because create_directory returns false for a name already
  // taken.
  for (int i = 0; i < 100; ++i) {
    const fs::path p = fs::temp_directory_path() / ("sleevo-test-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files behind; make them writable so that removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // Errors go to ec, so the destructor never throws, and whatever cannot be removed is left
  // behind.
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return (fs::path(path_) / name).string(); }

std::string TempDir::write(const std::string& name, std::string_view bytes) const {
  const std::string p = file(name);
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  // Checking the stream after the write catches both a failed open and a short write.
  if (!f) throw std::runtime_error("cannot write " + p);
  return p;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  // The pipe is read to its end before pclose. When out is null, the output is read and discarded.
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  const int status = pclose(p);
  // A command ended by a signal reports -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sleevo::testing
