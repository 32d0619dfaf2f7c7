// SPDX-License-Identifier: MIT
// The test host's message services: ErrorF keeps every call it is given,
// its format and its formatted text, in order; tests and fuzzers set ddxDebug.
#pragma once

#include <string>
#include <vector>

namespace msc::test_host {

struct Message {
  std::string format;
  std::string text;
};

// Every ErrorF call since the last clearMessages() or takeMessages(), in order.
const std::vector<Message> &messages();
void clearMessages();
// The texts of those calls, in order; empties the list.
std::vector<std::string> takeMessages();
// The texts of those calls, joined.
std::string messageText();

// The pieces the decoder prints for a chunk while ddxDebug is set.
std::vector<std::string> expectedDump(int size, const unsigned char *bytes);

}  // namespace msc::test_host
