// How the engine works on the files it opens: a value handed to whatever opens a file
// (Database::Open, OpenWritable and Create, the writer, the checkers) and carried with the
// open file to every layer that needs it (pager, journal, lock, the kept decodings, the
// query's parse). The engine reads no environment: a program's main turns its settings
// into options (src/run/engine_options.h for the program, tools/engine_environment.h for
// jetdb and the benchmarks). The defaults are the safe, fast engine.
#pragma once

namespace tolvane::jet {

struct Options {
  // The plain path: no pages shared between opens of a file, nothing parsed kept with them
  // (header, catalog, definitions, usage maps, equality hashes), every statement parsed
  // from its text, no file kept open between a close and the next open. Only a speed
  // switch: the results are the same (docs/performance.md).
  bool plain_path = false;
  // Every change of a file opened for writing is journalled, so a kill never leaves half
  // of it (page/journal.h). Off only to measure what it costs.
  bool journal = true;
  // A file is checked before it is first written, and a damaged one is never written
  // (structure.h). Off only to measure what it costs.
  bool structure_check = true;
  // How long an open for writing waits for another process's writers' lock before it fails
  // with 3045 (page/lock.h).
  int lock_wait_ms = 2000;

  bool operator==(const Options&) const = default;
};

}  // namespace tolvane::jet
