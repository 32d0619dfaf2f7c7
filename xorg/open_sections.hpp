// SPDX-License-Identifier: MIT
// Which InputDevice section of this server has which line open, so that a
// second section naming the same mouse is told it is the first one's,
// without a scan of every process's descriptors.
#pragma once

#include <optional>
#include <string>

namespace mscmouse {

// Called under the server's input lock, like everything that opens or
// closes a section's line.
namespace open_sections {

// section (its Identifier as written) has fd open.
void claim(const void *owner, const std::string &section, int fd);
void release(const void *owner);
// The section other than owner that has the device at path open.
std::optional<std::string> holderOf(const std::string &path, const void *owner);

}  // namespace open_sections
}  // namespace mscmouse
