// The text and JSON outputs: one line per event on a stdio stream, flushed
// at once so that a pipe sees every event as it happens.
#pragma once

#include <cstdio>
#include <memory>

#include "output.hpp"

namespace mscmouse {

// kind is Text or Json.
std::unique_ptr<Output> makeStreamOutput(OutputKind kind, std::FILE *stream);

}  // namespace mscmouse
