// Prepares a Wine prefix for tests that go on line through the loopback fixture server, before
// the program under test starts in it (or tidies it after).
// Usage: internet_settings PROXY CA_PEM trust|untrust   (CA_PEM a Unix path)
#include <cstdio>
#include <exception>
#include <string>

#include "InternetSettings.h"

using sleevo::testing::SetProxy;
using sleevo::testing::SetTrust;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("usage: internet_settings PROXY CA_PEM trust|untrust\n");
    return 2;
  }
  const bool trust = std::string(argv[3]) == "trust";
  try {
    if (trust && !SetProxy(argv[1])) {
      std::printf("cannot set the proxy\n");
      return 1;
    }
    if (!SetTrust(argv[2], trust)) {
      std::printf("cannot change the trusted roots\n");
      return 1;
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 1;
  }
  return 0;
}
