/*
 * Maps an output kind to its name and builds the matching output: the two desktop kinds have
 * makers of their own, while text and JSON share one stream output on stdout.
 */
#include <cstdio>

#include "desktop/desktop_outputs.hpp"
#include "output.hpp"
#include "stream_output.hpp"

namespace mscmouse {

const char *outputKindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::Text:
      return "text";
    case OutputKind::Json:
      return "json";
    case OutputKind::X11:
      return "x11";
    case OutputKind::Uinput:
      return "uinput";
  }
  // Reached only when kind holds a value that no case names.
  return "?";
}

std::unique_ptr<Output> makeOutput(const OutputSettings &settings) {
  switch (settings.kind) {
    case OutputKind::X11:
      return makeX11Output(settings);
    case OutputKind::Uinput:
      return makeUinputOutput();
    case OutputKind::Text:
    case OutputKind::Json:
      break;
  }
  return makeStreamOutput(settings.kind, stdout);
}

}  // namespace mscmouse
