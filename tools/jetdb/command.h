// The commands of jetdb. Each source file of this folder may add commands of its own
// through a static CommandRegistrar, so new commands need no edit of the others' files.
#pragma once

#include <string>
#include <vector>

#include "jet/base/options.h"

namespace tolvane::jetdb {

// The engine's options every command opens its file with: from the environment
// (tools/engine_environment.h), read once.
const jet::Options& EngineOptions();

// `file` is the database path (the first argument); `args` the words after the command.
// Returns the exit status; failures of the engine are thrown and reported by main.
using CommandFunction = int (*)(const std::string& file, const std::vector<std::string>& args);

struct Command {
  std::string name;
  std::string usage;  // "FILE export [OPTIONS] TABLE"; a TABLE right after the name is named in errors
  CommandFunction run;
  std::string help;  // what it does and its options, for `jetdb COMMAND --help`
};

std::vector<Command>& Commands();

struct CommandRegistrar {
  CommandRegistrar(std::string name, std::string usage, CommandFunction run, std::string help = {}) {
    Commands().push_back({std::move(name), std::move(usage), run, std::move(help)});
  }
};

// The table a command works on, for its error messages, where it is not the first word after
// the command (options may come first).
void NameTable(const std::string& table);

// A usage failure of a command: main prints it with the command's usage line, exit 1.
struct UsageError {
  std::string message;
};

}  // namespace tolvane::jetdb
