// SPDX-License-Identifier: MIT
// A shown shell word run through a real shell: the bytes it pastes as.
#pragma once

#include <cstdio>
#include <string>

namespace mscmouse {

// What `SHELL -c 'printf %s WORD'` writes: the bytes a person pasting WORD
// into that shell would name.
inline std::string pastedInto(const char *shell, const std::string &word) {
  // The script itself in single quotes for popen's sh.
  std::string script = "'";
  for (const char c : "printf %s " + word)
    script += c == '\'' ? std::string("'\\''") : std::string(1, c);
  script += "'";
  FILE *out = ::popen((std::string(shell) + " -c " + script).c_str(), "r");
  if (out == nullptr) return "popen failed";
  std::string bytes;
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
    bytes.append(buffer, got);
  ::pclose(out);
  return bytes;
}

}  // namespace mscmouse
