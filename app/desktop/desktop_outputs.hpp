// The outputs that reach a desktop: an X server's pointer and a Linux
// virtual input device.
#pragma once

#include <memory>

#include "../output.hpp"

namespace mscmouse {

// Moves the pointer of the X server named by settings.display (or $DISPLAY)
// through XTest. Throws OutputError when the display cannot be opened or
// lacks XTest.
std::unique_ptr<Output> makeX11Output(const OutputSettings &settings);

// Creates the virtual mouse "MSC serial mouse" through /dev/uinput. Throws
// OutputError when /dev/uinput is missing or not writable.
std::unique_ptr<Output> makeUinputOutput();

}  // namespace mscmouse
