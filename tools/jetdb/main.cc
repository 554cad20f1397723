// jetdb FILE COMMAND [ARGS...]: exit 0 on success, 1 with a message on stderr otherwise.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// After windows.h, which these need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#include "../engine_environment.h"
#include "command.h"
#include "jet/base/error.h"

namespace tolvane::jetdb {

namespace {
std::string& NamedTable() {
  static std::string table;
  return table;
}
}  // namespace

void NameTable(const std::string& table) { NamedTable() = table; }

const jet::Options& EngineOptions() {
  static const jet::Options options = ToolEngineOptions();
  return options;
}

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

namespace {

const char kAbout[] =
    "jetdb: reads and writes Microsoft Access databases (.mdb, Jet 3 and Jet 4).\n"
    "usage: jetdb FILE COMMAND [ARGS...]\n"
    "       jetdb COMMAND --help     what a command does and its options\n"
    "       jetdb --help | --version\n"
    "commands:\n";
const char kExitCodes[] =
    "exit status: 0 done; 1 a failure (message on stderr naming the file and the table),\n"
    "a usage error, or problems found by check-indexes.\n";

void PrintUsage(FILE* to) {
  std::fputs(kAbout, to);
  for (const auto& c : Commands()) std::fprintf(to, "  jetdb %s\n", c.usage.c_str());
  std::fputs(kExitCodes, to);
}

const Command* Find(const std::string& name) {
  for (const auto& c : Commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

bool IsHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// "jetdb export --help", "jetdb FILE export --help" or "jetdb help export".
int CommandHelp(const std::vector<std::string>& words) {
  for (const auto& w : words) {
    if (const Command* c = Find(w)) {
      std::printf("usage: jetdb %s\n%s", c->usage.c_str(), c->help.c_str());
      return 0;
    }
  }
  PrintUsage(stdout);
  return 0;
}

// What a failure is about: the file, and the table of the command.
std::string Subject(const Command& c, const std::string& file, const std::vector<std::string>& args) {
  std::string table = NamedTable();
  if (table.empty() && !args.empty() && c.usage.rfind("FILE " + c.name + " TABLE", 0) == 0) table = args[0];
  return table.empty() ? file : file + ": table " + table;
}

}  // namespace
}  // namespace tolvane::jetdb

#ifdef _WIN32
namespace {

// Windows hands a program its arguments in the ANSI code page, where a file name or a
// text beyond it is lost; the wide command line has them whole, and the engine takes UTF-8.
std::vector<std::string> WideArguments() {
  std::vector<std::string> words;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return words;
  for (int i = 1; i < n; ++i) {
    const int len = static_cast<int>(wcslen(wide[i]));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], len, nullptr, 0, nullptr, nullptr);
    std::string word(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], len, word.data(), bytes, nullptr, nullptr);
    words.push_back(std::move(word));
  }
  LocalFree(wide);
  return words;
}

UINT saved_console_cp = 0;

// What jetdb prints is UTF-8: a console shows it right in that code page. Files and pipes
// get the bytes as they are.
void ConsoleInUtf8() {
  DWORD mode = 0;
  const bool console =
      GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) || GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  if (!console) return;
  saved_console_cp = GetConsoleOutputCP();
  if (SetConsoleOutputCP(CP_UTF8)) std::atexit([] { SetConsoleOutputCP(saved_console_cp); });
}

}  // namespace
#endif

int main(int argc, char** argv) {
  using namespace tolvane::jetdb;
#ifdef _WIN32
  // CSV keeps its \n line ends on every platform, as mdb-export writes them.
  _setmode(_fileno(stdout), _O_BINARY);
  ConsoleInUtf8();
  const std::vector<std::string> words = WideArguments();
  (void)argc;
  (void)argv;
#else
  const std::vector<std::string> words(argv + 1, argv + argc);
#endif
  if (words.size() == 1 && words[0] == "--version") {
    std::printf("jetdb %s\n", TOLVANE_VERSION);
    return 0;
  }
  for (const auto& w : words) {
    if (IsHelp(w)) return CommandHelp(words);
  }
  if (words.size() == 2 && words[0] == "help") return CommandHelp(words);
  if (words.size() < 2) {
    PrintUsage(stderr);
    return 1;
  }
  const std::string& file = words[0];
  const std::string& name = words[1];
  const std::vector<std::string> args(words.begin() + 2, words.end());
  const Command* c = Find(name);
  if (!c) {
    std::fprintf(stderr, "jetdb: unknown command '%s' (jetdb --help lists them)\n", name.c_str());
    return 1;
  }
  try {
    return c->run(file, args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "jetdb: %s\nusage: jetdb %s\n", e.message.c_str(), c->usage.c_str());
  } catch (const tolvane::jet::Error& e) {
    std::fprintf(stderr, "jetdb: %s: error %d: %s%s%s\n", Subject(*c, file, args).c_str(), e.number(), e.what(),
                 e.detail().empty() ? "" : " (", e.detail().empty() ? "" : (e.detail() + ")").c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "jetdb: %s: %s\n", Subject(*c, file, args).c_str(), e.what());
  }
  return 1;
}
