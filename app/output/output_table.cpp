// SPDX-License-Identifier: MIT
// The table of outputs and the lookup of one by its --output name.
#include "output_table.hpp"

#include "json_output.hpp"
#include "outside_text.hpp"
#include "text_output.hpp"
#include "uinput_output.hpp"
#include "x11_output.hpp"

namespace mscmouse {

// Looks up an output by name and calls the factory in its row. The table is built on the first
// call and lives until the program exits, so the references handed out stay valid.
const std::vector<OutputChoice> &outputChoices() {
  static const std::vector<OutputChoice> kChoices = {
      {"text", "a line per event, the default", false, ReportFormat::Text, makeTextOutput},
      {"json", "JSON lines", false, ReportFormat::Json, makeJsonOutput},
      {"x11", "the X server's pointer", true, ReportFormat::None, makeX11Output},
      {"uinput", "a Linux virtual mouse", false, ReportFormat::None, makeUinputOutput},
  };
  return kChoices;
}

const OutputChoice &outputChoice(const std::string &name) {
  // The comparison is by characters and exact, so "JSON" or an empty name matches no row and ends
  // in the throw.
  for (const OutputChoice &choice : outputChoices())
    if (name == choice.name) return choice;
  throw OutputError("there is no output \"" + terminalSafe(name) + "\"");
}

std::unique_ptr<Output> makeOutput(const OutputSettings &settings, const StopView &stop) {
  return outputChoice(settings.name).make(settings, stop);
}

}  // namespace mscmouse
