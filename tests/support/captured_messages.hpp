// SPDX-License-Identifier: MIT
// The host services the fuzzers provide: ErrorF keeps every line it is
// given, formatted, in order; ddxDebug is set by each fuzz input.
#pragma once

#include <string>
#include <vector>

namespace msc::fuzz {

// Everything printed through ErrorF since the last call; empties the list.
std::vector<std::string> takeMessages();

// The pieces the decoder prints for a chunk while ddxDebug is set.
std::vector<std::string> expectedDump(int size, const unsigned char *bytes);

}  // namespace msc::fuzz
