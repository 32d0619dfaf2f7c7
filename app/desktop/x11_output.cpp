/*
 * Refuses every request for an X11 output by throwing OutputError.
 */
#include "desktop_outputs.hpp"

std::unique_ptr<mscmouse::Output> mscmouse::makeX11Output(const OutputSettings &) {
  throw OutputError("x11 output: not finished");
}
