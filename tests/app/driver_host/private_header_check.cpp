// SPDX-License-Identifier: MIT
// Must not compile: the program's targets see the driver's public headers
// only, so its private decoder header is out of their reach.
#include "packet_decoder.hpp"
