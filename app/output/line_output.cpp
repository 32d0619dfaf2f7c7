#include "line_output.hpp"

#include <cerrno>
#include <cstring>

namespace mscmouse {
namespace {

class LineOutput : public Output {
 public:
  LineOutput(LineFormat format, std::FILE *stream) : format_(format), stream_(stream) {}

  void deliver(const MouseEvent &event) override {
    const std::string line = format_(event);
    if (std::fprintf(stream_, "%s\n", line.c_str()) < 0 || std::fflush(stream_) != 0) {
      // Not OutputLost: standard output does not come back.
      throw OutputError(std::string("cannot write events to standard output: ") +
                        std::strerror(errno) + ". Keep the reading end of the pipe open.");
    }
  }

 private:
  LineFormat format_;
  std::FILE *stream_;
};

}  // namespace

std::unique_ptr<Output> makeLineOutput(LineFormat format, std::FILE *stream) {
  return std::make_unique<LineOutput>(format, stream);
}

}  // namespace mscmouse
