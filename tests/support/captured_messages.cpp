// SPDX-License-Identifier: MIT
#include "captured_messages.hpp"

#include <cstdarg>
#include <cstdio>

#include "msc_host.h"

int ddxDebug = 0;

namespace {
std::vector<std::string> messages;
}

void ErrorF(const char *format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  messages.emplace_back(line);
}

namespace msc::fuzz {

std::vector<std::string> takeMessages() {
  std::vector<std::string> taken;
  taken.swap(messages);
  return taken;
}

std::vector<std::string> expectedDump(int size, const unsigned char *bytes) {
  std::vector<std::string> pieces;
  pieces.push_back("Size=" + std::to_string(size) + ": ");
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < size; ++i) {
    pieces.push_back({digits[bytes[i] >> 4], digits[bytes[i] & 15], ',', ' '});
  }
  pieces.push_back("\n");
  return pieces;
}

}  // namespace msc::fuzz
