#include "desktop_outputs.hpp"

std::unique_ptr<mscmouse::Output> mscmouse::makeUinputOutput() {
  throw OutputError("uinput output: not finished");
}
