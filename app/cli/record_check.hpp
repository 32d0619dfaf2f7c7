// SPDX-License-Identifier: MIT
// The usage check of the modes that read a source through a Session:
// --record must not name that source, which recording would empty.
#pragma once

#include <string>

#include "run_options.hpp"

namespace mscmouse {

// With --record naming source itself (under any name), throws
// CLI::ValidationError saying refusal.
void refuseRecordingOnto(const RunOptions &options, const std::string &source,
                         const std::string &refusal);

}  // namespace mscmouse
