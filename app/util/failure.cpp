/*
 * Runs a body and turns a Failure into a message and exit code 1; other exceptions pass through.
 */
#include "failure.hpp"

#include "say.hpp"

namespace mscmouse {

int exitCodeOf(const std::function<int()> &body) {
  try {
    return body();
  } catch (const Failure &e) {
    say("%s", e.what());
  }
  return 1;
}

}  // namespace mscmouse
