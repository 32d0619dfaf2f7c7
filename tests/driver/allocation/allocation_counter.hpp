// SPDX-License-Identifier: MIT
// Counts the heap allocations this process makes between start and stop:
// malloc, calloc, realloc, aligned allocations and every operator new.
#pragma once

namespace msc::memory {

void startCounting();
// Stops counting and returns how many allocations were made since start.
long stopCounting();

}  // namespace msc::memory
