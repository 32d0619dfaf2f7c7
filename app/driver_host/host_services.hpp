// SPDX-License-Identifier: MIT
// What the driver said through the program's ErrorF and did not show.
#pragma once

#include <string>

namespace mscmouse {

// The driver's lines ("MSC: Failed to Configure MSC device \n") since the
// last call, as it wrote them, then forgets them. Empty under --debug,
// where they went to stderr as they came.
std::string takeDriverLines();

}  // namespace mscmouse
