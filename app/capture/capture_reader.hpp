// --replay: the chunks of a capture file, or of a raw byte dump cut as the
// line would have delivered it.
#pragma once

#include <string>
#include <vector>

#include "capture_format.hpp"

namespace mscmouse {

// Every chunk of the capture at path. Throws Failure naming the file (and
// the line, for a line that is not in the format).
std::vector<CaptureChunk> readCaptureFile(const std::string &path);

// A raw dump in chunks of about 10 ms of bytes at baud, each stamped with
// the time its last byte arrived. Throws Failure naming the file.
std::vector<CaptureChunk> readRawDump(const std::string &path, int baud);

}  // namespace mscmouse
