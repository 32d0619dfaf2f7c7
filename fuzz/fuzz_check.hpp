// SPDX-License-Identifier: MIT
// A failed check prints what was expected and aborts, which libFuzzer
// records as a finding together with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define MSC_FUZZ_CHECK(condition, ...)                                                     \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                   \
      std::fprintf(stderr, "\n");                                                          \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
