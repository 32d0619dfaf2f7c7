// --record: writes every chunk read to a capture file as it arrives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace mscmouse {

class CaptureWriter {
 public:
  // Throws Failure when the file cannot be written. source names what is
  // captured, for the file's first comment.
  CaptureWriter(const std::string &path, const std::string &source);

  // One line per chunk, flushed at once so that a crash keeps it.
  void write(double seconds, const std::uint8_t *bytes, std::size_t size);

 private:
  struct Closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };
  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace mscmouse
