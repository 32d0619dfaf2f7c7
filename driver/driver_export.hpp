// SPDX-License-Identifier: MIT
// Marks the driver's one exported function. Kept out of the installed
// headers, so no macro of the driver's reaches a host's own code.
#pragma once

#define MSC_DRIVER_EXPORT __attribute__((visibility("default")))
