// SPDX-License-Identifier: MIT
// Option "ButtonMapping": which X button each of the mouse's three sends.
#include <cstdlib>

#include "module_host.h"

extern "C" int mscButtonMapping(const char *text, unsigned char *map, int buttons) {
  unsigned char wanted[256];
  int count = 0;
  const char *at = text;
  while (true) {
    while (*at == ' ' || *at == '\t') ++at;
    if (*at == '\0') break;
    char *end = nullptr;
    const long button = std::strtol(at, &end, 10);
    if (end == at || (*end != '\0' && *end != ' ' && *end != '\t') || button < 1 || button > 255 ||
        count == buttons)
      return 0;
    wanted[++count] = static_cast<unsigned char>(button);
    at = end;
  }
  if (count == 0) return 0;
  // Buttons the text leaves out keep their own number.
  for (int i = 1; i <= count; ++i) map[i] = wanted[i];
  return 1;
}
