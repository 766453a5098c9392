// Each command of the sleevo tool lives in its own file and registers itself here:
//   static CommandRegistrar reg([](CLI::App& app) { auto* cmd = app.add_subcommand(...); ... });
// A command's callback returns through CommandExit so that main() can set the exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

using CommandSetup = std::function<void(CLI::App&)>;

std::vector<CommandSetup>& CommandSetups();

struct CommandRegistrar {
  explicit CommandRegistrar(CommandSetup setup) { CommandSetups().push_back(std::move(setup)); }
};

// Thrown by a command to end the program with a status (after printing what it had to say).
struct CommandExit {
  int status;
};
