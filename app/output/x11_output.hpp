// SPDX-License-Identifier: MIT
// --output x11: moves a running X server's pointer through XTest, as if the
// serial mouse were plugged into the server itself.
#pragma once

#include <memory>

#include "output.hpp"
#include "stop_view.hpp"

namespace mscmouse {

// The X server named by settings.display, or $DISPLAY. Throws OutputError
// when the display cannot be opened or lacks XTest.
std::unique_ptr<Output> makeX11Output(const OutputSettings &settings, const StopView &stop);

}  // namespace mscmouse
