// Opens the fuzzer's bytes as a database and reads all of it (see ReadEverything).
// Anything but the engine's own failure (an uncaught exception, a sanitizer report, a
// timeout) is a finding. See docs/fuzzing.md.
#include <cstdint>
#include <string>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = tolvane::fuzz::ScratchPath(".mdb");
  if (tolvane::fuzz::WriteFile(path, data, size)) tolvane::fuzz::ReadEverything(path);
  return 0;
}
