/*
 * Builds the command-line app, lets each registered setup add its subcommand, then parses and runs
 * exactly one. Parse errors, CommandExit and any other exception each become the process's exit
 * status.
 */
#include <cstdio>
#include <exception>

#include "cli/Commands.h"

std::vector<CommandSetup>& CommandSetups() {
  // A function-local static is built on its first call, whatever order the files' statics are
  // initialized in.
  static std::vector<CommandSetup> setups;
  return setups;
}

int main(int argc, char** argv) {
  CLI::App app{"sleevo: album covers for tracks, from their tags, their folders and cover sites"};
  app.set_version_flag("--version", "sleevo " SLEEVO_VERSION);
  app.require_subcommand(1);
  for (const auto& setup : CommandSetups()) setup(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const CommandExit& e) {
    return e.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sleevo: %s\n", e.what());
    return 1;
  }
  return 0;
}
