#include "capture_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "capture_format.hpp"
#include "failure.hpp"
#include "line_rate.hpp"

namespace mscmouse {
namespace {

std::ifstream openInput(const std::string &path, std::ios::openmode mode) {
  std::ifstream in(path, mode);
  if (!in)
    throw Failure("cannot read the capture " + path + ": " + std::strerror(errno) +
                  ". Check the file name.");
  // A directory opens like an empty file; replaying it would look like success.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw Failure("cannot read the capture " + path +
                  ": it is a directory. Give the capture file inside it.");
  return in;
}

Failure readFailure(const std::string &path) {
  return Failure("cannot read the capture " + path + ": " + std::strerror(errno) +
                 ". Check the file and the disk it is on.");
}

// Runs read on the open capture; a read error, whether the stream reports it
// or throws it, becomes a Failure naming the file.
template <typename Read>
auto readingCapture(std::ifstream &in, const std::string &path, Read read) {
  try {
    auto result = read(in);
    if (in.bad()) throw readFailure(path);
    return result;
  } catch (const std::ios_base::failure &) {
    throw readFailure(path);
  }
}

}  // namespace

// A raw dump goes in as the line would have delivered it: about 10 ms of
// bytes per chunk, each stamped with the time its last byte arrived.
std::vector<CaptureChunk> readRawDump(const std::string &path, int baud) {
  std::ifstream in = openInput(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes = readingCapture(in, path, [](std::ifstream &file) {
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
  });
  const std::size_t perChunk = std::max<std::size_t>(1, baud / (kBitsPerByte * 100));
  std::vector<CaptureChunk> chunks;
  for (std::size_t at = 0; at < bytes.size(); at += perChunk) {
    const std::size_t end = std::min(bytes.size(), at + perChunk);
    chunks.push_back({lineSeconds(end, baud), {bytes.begin() + at, bytes.begin() + end}});
  }
  return chunks;
}

std::vector<CaptureChunk> readCaptureFile(const std::string &path) {
  std::ifstream in = openInput(path, std::ios::in);
  try {
    return readingCapture(in, path,
                          [&path](std::ifstream &file) { return readCapture(file, path); });
  } catch (const CaptureFormatError &e) {
    throw Failure(std::string(e.what()) +
                  ". Fix or delete that line, or replay a binary dump "
                  "with --raw.");
  }
}

}  // namespace mscmouse
