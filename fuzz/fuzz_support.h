// What every fuzz target of the core shares: the application object with the
// svdb catalogue (so that the table errors carry their severity digit and
// stop), scripted dialogs, a stop handler that throws, and a private folder
// on tmpfs for the files an input is written to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sovir::fuzz {

struct Stopped {
  int exitCode;
};

// Sets up the process once; safe to call from every input.
void InitCore();

// The folder of this process, without a trailing slash.
const std::string& WorkDir();

// Runs `op`; returns the code of the error it reported (stopped or left
// pending), 0 when none. The pending code is taken, so the next operation
// runs.
template <class F>
int Guard(F&& op);

// Ends an input: clears the pending code and the parameters, closes every
// file, forgets the cursor slots and the boxes shown. Aborts when the core
// reported its internal fault 999 (an error checked while one was pending).
void EndInput();
// The same for targets that keep files open across inputs (a database
// opened once): the files stay open and the cursor slots stay.
void EndInputKeepingFiles();

void WriteFile(const std::string& path, const uint8_t* data, size_t size);
void RemoveFile(const std::string& path);

[[noreturn]] inline void Fail(const char* what, long long a = 0, long long b = 0) {
  std::fprintf(stderr, "property violated: %s (%lld, %lld)\n", what, a, b);
  std::abort();
}

int TakePendingCode();

template <class F>
int Guard(F&& op) {
  try {
    op();
  } catch (const Stopped&) {
  }
  return TakePendingCode();
}

}  // namespace sovir::fuzz
