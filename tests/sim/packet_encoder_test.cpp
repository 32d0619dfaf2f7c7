// SPDX-License-Identifier: MIT
// The simulated mouse's packets, decoded by the real driver library, give
// back the motion that was scripted.
#include "packet_encoder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "driver_binding.hpp"
#include "motion_script.hpp"
#include "null_port.hpp"

namespace mscmouse {
namespace sim {
// Round-trips scripted steps: sim::encodeSteps turns them into bytes, decode feeds those to a
// DriverBinding and gathers its pointer events as steps, and the two lists must match in order and
// length. That comparison uses this operator, found through Step's namespace, so it has to stay in
// sim. The closed-shape test only sums deltas and needs no driver.
bool operator==(const Step &a, const Step &b) {
  return a.dx == b.dx && a.dy == b.dy && a.buttons == b.buttons;
}
}  // namespace sim

namespace {

std::vector<sim::Step> decode(const std::vector<std::uint8_t> &bytes) {
  NullPort port("test");
  std::vector<sim::Step> steps;
  // The callback appends to steps by reference, so steps is declared first and outlives device.
  DriverBinding device(port.record(), [&](const PointerEvent &e) {
    steps.push_back({e.dx, e.dy, static_cast<std::uint32_t>(e.buttons)});
  });
  // EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(device.configure());
  device.feed(bytes.data(), bytes.size());
  return steps;
}

TEST(PacketEncoder, DriverDecodesEveryButtonMaskAndTheExtremes) {
  std::vector<sim::Step> steps;
  // 8 masks by 11 moves give 88 steps. Division truncates toward zero, so move 253 gives dy -126,
  // and dy stays within -127..127.
  for (std::uint32_t buttons = 0; buttons < 8; ++buttons)
    for (int move : {-254, -253, -128, -127, -1, 0, 1, 127, 128, 253, 254})
      steps.push_back({move, -move / 2, buttons});
  EXPECT_EQ(decode(sim::encodeSteps(steps)), steps);
  // All three buttons make the header 0x80.
  EXPECT_EQ(sim::encodePacket({0, 0, 7})[0], 0x80);
}

TEST(PacketEncoder, RefusesMoreThanOnePacketCanCarry) {
  EXPECT_THROW(sim::encodePacket({255, 0, 0}), std::out_of_range);
  EXPECT_THROW(sim::encodePacket({0, -255, 0}), std::out_of_range);
}

TEST(PacketEncoder, EveryScriptSurvivesTheDriver) {
  for (sim::Script script : {sim::Script::Tour, sim::Script::Circle, sim::Script::Square,
                             sim::Script::Clicks, sim::Script::Drag, sim::Script::Random}) {
    const std::vector<sim::Step> steps = sim::makeScript(script, 42);
    // An empty script would equal an empty decode and pass without testing anything.
    ASSERT_FALSE(steps.empty()) << sim::scriptName(script);
    EXPECT_EQ(decode(sim::encodeSteps(steps)), steps) << sim::scriptName(script);
  }
}

TEST(MotionScript, ClosedShapesEndWhereTheyStart) {
  for (sim::Script script : {sim::Script::Circle, sim::Script::Square}) {
    int x = 0, y = 0;
    for (const auto &step : sim::makeScript(script)) {
      x += step.dx;
      y += step.dy;
    }
    EXPECT_EQ(x, 0) << sim::scriptName(script);
    EXPECT_EQ(y, 0) << sim::scriptName(script);
  }
}

}  // namespace
}  // namespace mscmouse
