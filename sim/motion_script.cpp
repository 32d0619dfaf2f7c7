// SPDX-License-Identifier: MIT
// The simulated mouse's scripts, from their names to their steps.
#include "motion_script.hpp"

#include <cmath>
#include <random>

#include "mscdriver.h"

namespace mscmouse::sim {
namespace {

// Turns a script's name into a list of relative steps, each a move with the buttons held during
// it. parseScript finds the name in kScripts, and makeScript then builds the steps from fixed
// patterns or, for the random script, from the seed.
constexpr std::uint32_t kLeft = MSC_BUTTON_LEFT, kRight = MSC_BUTTON_RIGHT,
                        kMiddle = MSC_BUTTON_MIDDLE;

struct ScriptInfo {
  Script script;
  const char *name;
};
// parseScript, scriptName and scriptNames all read this table, so a script without a row here
// cannot be chosen by name.
constexpr ScriptInfo kScripts[] = {{Script::Tour, "tour"},     {Script::Circle, "circle"},
                                   {Script::Square, "square"}, {Script::Clicks, "clicks"},
                                   {Script::Drag, "drag"},     {Script::Random, "random"}};

void append(std::vector<Step> &to, const std::vector<Step> &from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Steps between rounded points of the circle, so the path closes exactly.
std::vector<Step> circle() {
  constexpr int kSteps = 36;
  constexpr double kRadius = 120;
  std::vector<Step> steps;
  int x = static_cast<int>(kRadius), y = 0;
  for (int i = 1; i <= kSteps; ++i) {
    const double angle = 2 * M_PI * i / kSteps;
    const int nx = static_cast<int>(std::lround(kRadius * std::cos(angle)));
    const int ny = static_cast<int>(std::lround(kRadius * std::sin(angle)));
    // Differences of rounded points keep rounding errors from adding up: the first step goes from
    // (120, 0) to (118, 21), so it is {-2, 21}.
    steps.push_back({nx - x, ny - y, 0});
    x = nx;
    y = ny;
  }
  return steps;
}

std::vector<Step> square() {
  constexpr int kPerSide = 6, kMove = 20;
  const Step sides[] = {{kMove, 0, 0}, {0, kMove, 0}, {-kMove, 0, 0}, {0, -kMove, 0}};
  std::vector<Step> steps;
  // Six moves of 20 make each side 120 long, and opposite sides cancel, so the path ends where it
  // began.
  for (const Step &side : sides) steps.insert(steps.end(), kPerSide, side);
  return steps;
}

std::vector<Step> clicks() {
  std::vector<Step> steps;
  for (std::uint32_t button : {kLeft, kRight, kMiddle}) {
    steps.insert(steps.end(), 2, Step{0, 0, button});
    // A release is a step with no buttons; without it the next button would follow with no gap.
    steps.insert(steps.end(), 2, Step{0, 0, 0});
  }
  return steps;
}

std::vector<Step> drag() {
  // The button goes down before the first move and comes up after the last, so the whole move of
  // (128, 48) is dragged.
  std::vector<Step> steps{{0, 0, kLeft}};
  steps.insert(steps.end(), 16, Step{8, 3, kLeft});
  steps.push_back({0, 0, 0});
  return steps;
}

std::vector<Step> random(unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> move(-30, 30);
  std::vector<Step> steps;
  // Braces fix the order of the two draws, x before y, so a seed's sequence is not left to the
  // compiler's order of evaluation.
  for (int i = 0; i < 40; ++i) steps.push_back({move(generator), move(generator), 0});
  return steps;
}

}  // namespace

std::vector<Step> makeScript(Script script, unsigned seed) {
  switch (script) {
    case Script::Circle:
      return circle();
    case Script::Square:
      return square();
    case Script::Clicks:
      return clicks();
    case Script::Drag:
      return drag();
    case Script::Random:
      return random(seed);
    // The tour joins the four fixed scripts below, without the random one, so the seed does not
    // change it.
    case Script::Tour:
      break;
  }
  std::vector<Step> steps = circle();
  append(steps, square());
  append(steps, clicks());
  append(steps, drag());
  return steps;
}

const char *scriptName(Script script) {
  for (const ScriptInfo &info : kScripts)
    if (info.script == script) return info.name;
  return "?";
}

std::optional<Script> parseScript(const std::string &name) {
  for (const ScriptInfo &info : kScripts)
    if (name == info.name) return info.script;
  return std::nullopt;
}

std::vector<std::string> scriptNames() {
  std::vector<std::string> names;
  for (const ScriptInfo &info : kScripts) names.emplace_back(info.name);
  return names;
}

}  // namespace mscmouse::sim
