// SPDX-License-Identifier: MIT
// ErrorF and ddxDebug for the driver tests and the fuzzers, keeping each message.
#include "captured_messages.hpp"

#include <cstdarg>
#include <cstdio>

#include "msc_host.h"

// Each ErrorF call is formatted and appended to one process-wide list, which the functions below
// read, join or empty. The list grows until clearMessages or takeMessages runs, so messages from
// one test otherwise carry into the next.
int ddxDebug = 0;

namespace {

// Built on first use, so an ErrorF call during another file's static initialization finds a ready
// list.
std::vector<msc::test_host::Message> &captured() {
  static std::vector<msc::test_host::Message> calls;
  return calls;
}

}  // namespace

void ErrorF(const char *format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  // Text beyond 511 characters is cut off; the stored format stays whole.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  captured().push_back({format, text});
}

namespace msc::test_host {

const std::vector<Message> &messages() { return captured(); }

void clearMessages() { captured().clear(); }

std::vector<std::string> takeMessages() {
  std::vector<std::string> texts;
  for (const Message &message : captured()) texts.push_back(message.text);
  captured().clear();
  return texts;
}

std::string messageText() {
  std::string all;
  for (const Message &message : captured()) all += message.text;
  return all;
}

std::vector<std::string> expectedDump(int size, const unsigned char *bytes) {
  std::vector<std::string> pieces;
  pieces.push_back("Size=" + std::to_string(size) + ": ");
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < size; ++i) {
    // High digit first: 0x8f becomes the piece "8f, ".
    pieces.push_back({digits[bytes[i] >> 4], digits[bytes[i] & 15], ',', ' '});
  }
  pieces.push_back("\n");
  return pieces;
}

}  // namespace msc::test_host
