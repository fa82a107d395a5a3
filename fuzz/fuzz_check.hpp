#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ghetto::fuzz {

// A broken invariant: say which one and abort, so the fuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void expect(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

}  // namespace ghetto::fuzz
