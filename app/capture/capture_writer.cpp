#include "capture_writer.hpp"

#include <cerrno>
#include <cstring>

#include "capture_format.hpp"
#include "failure.hpp"

namespace mscmouse {

CaptureWriter::CaptureWriter(const std::string &path, const std::string &source)
    : path_(path), file_(std::fopen(path.c_str(), "w")) {
  if (!file_)
    throw Failure("cannot write the capture file " + path + ": " + std::strerror(errno) +
                  ". Choose a file in a directory you can write to.");
  std::fprintf(file_.get(),
               "# mscmouse capture of %s\n"
               "# each line: seconds since start, then the bytes of one read in hex\n",
               source.c_str());
  std::fflush(file_.get());
}

void CaptureWriter::write(double seconds, const std::uint8_t *bytes, std::size_t size) {
  const std::string line = formatCaptureLine(seconds, bytes, size);
  if (std::fprintf(file_.get(), "%s\n", line.c_str()) < 0 || std::fflush(file_.get()) != 0)
    throw Failure("cannot write the capture file " + path_ + ": " + std::strerror(errno) +
                  ". Free some disk space or record elsewhere.");
}

}  // namespace mscmouse
