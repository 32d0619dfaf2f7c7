#include "uinput_translation.hpp"

std::vector<mscmouse::InputEvent> mscmouse::translateToInput(const MouseEvent &, std::uint32_t) {
  return {};
}

std::vector<mscmouse::InputEvent> mscmouse::releaseInput(std::uint32_t) { return {}; }
