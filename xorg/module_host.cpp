// SPDX-License-Identifier: MIT
// The C functions of module_host.h over ModuleDevice: the options read
// once, and no exception ever crossing into the server.
#include "module_host.h"

#include <exception>
#include <string>
#include <vector>

#include "line_rate.hpp"
#include "module_device.hpp"
#include "module_options.hpp"
#include "outside_text.hpp"

namespace {

// Every line of the module's begins with the section's Identifier, made
// safe to show as every text from outside is.
void logLine(const MscServerCalls *calls, void *input, const std::string &name, MscLogLevel level,
             const std::string &text) {
  // The joined string is a temporary that dies when this statement ends, so the log call must use
  // or copy the text before it returns. Only name has been made safe here; text is passed on as it
  // comes.
  calls->log(input, level, (name + ": " + text).c_str());
}

}  // namespace

// One device's host. Members are built in the order declared and destroyed in reverse, so device
// is the last built and the first to go. calls and input are borrowed and must outlive the host,
// while options is a copy of its own.
struct MscModuleDevice {
  MscModuleDevice(const MscServerCalls *serverCalls, void *serverInput, std::string identifier,
                  const mscmouse::ModuleOptions &read)
      : calls(serverCalls),
        input(serverInput),
        name(mscmouse::terminalSafe(identifier)),
        options(read),
        device(*serverCalls, serverInput, identifier, read.path, read.baud, read.debug) {
    // The button mapping is not handed to the device: it goes out through mscModuleSettings, and
    // the server applies it.
    device.setScrollButton(read.scrollButton);
  }

  void say(MscLogLevel level, const std::string &text) const {
    logLine(calls, input, name, level, text);
  }

  const MscServerCalls *calls;
  void *input;
  std::string name;
  // The values now in force. The setters below change this record along with the device, and
  // mscModuleSettings hands out a pointer into its path.
  mscmouse::ModuleOptions options;
  mscmouse::ModuleDevice device;
};

namespace {

// Runs one call on the device and turns an exception into an error line in the log. The caller
// then goes on as if the call had returned, so one that needs a result must set its fallback
// beforehand, as mscModuleRetry does.
template <typename Call>
void guarded(MscModuleDevice *host, Call call) {
  try {
    call(host->device);
  } catch (const std::exception &e) {
    host->say(MSC_LOG_ERROR, e.what());
  } catch (...) {
    host->say(MSC_LOG_ERROR, "failed for a reason it cannot name");
  }
}

}  // namespace

extern "C" {

MscModuleDevice *mscModuleNew(const MscServerCalls *calls, void *input, const char *identifier,
                              const MscOption *options, int count) {
  try {
    // A std::string must not be built from a null pointer, hence the empty string instead.
    const std::string section = identifier != nullptr ? identifier : "";
    // For the lines logged before a host exists. The constructor gets the raw section and makes
    // its own safe name from it.
    const std::string name = mscmouse::terminalSafe(section);
    std::vector<mscmouse::SectionOption> written;
    for (int i = 0; i < count; ++i)
      written.push_back({options[i].name, options[i].value != nullptr ? options[i].value : ""});
    const mscmouse::OptionsVerdict verdict = mscmouse::readModuleOptions(written);
    for (const std::string &line : verdict.notUsed)
      logLine(calls, input, name, MSC_LOG_WARNING, line);
    for (const std::string &line : verdict.refusals)
      logLine(calls, input, name, MSC_LOG_ERROR, line);
    // The refusals were logged just above, so the null return already has its reasons in the log.
    if (!verdict.options) return nullptr;
    return new MscModuleDevice(calls, input, section, *verdict.options);
  } catch (...) {
    // A literal goes straight to the server, because logLine would build strings and could throw
    // again when memory is short.
    calls->log(input, MSC_LOG_ERROR, "mscmouse: out of memory setting up a device");
    return nullptr;
  }
}

void mscModuleSettings(const MscModuleDevice *host, MscModuleSettings *settings) {
  const mscmouse::ModuleOptions &options = host->options;
  settings->path = options.path.c_str();
  settings->baud = options.baud;
  settings->debug = options.debug ? 1 : 0;
  settings->buttonMap[0] = 0;
  // The option reader lets through only 1 to 255, so the cast loses nothing: "3 2 1" gives 0, 3,
  // 2, 1 in buttonMap.
  for (int i = 0; i < 3; ++i)
    settings->buttonMap[i + 1] = static_cast<unsigned char>(options.buttons[i]);
  settings->scrollButton = options.scrollButton;
}

int mscModuleSetScrollButton(MscModuleDevice *host, int button, int checkOnly) {
  if (button < 0 || button > 3) return 0;
  if (!checkOnly) {
    host->options.scrollButton = button;
    host->device.setScrollButton(button);
  }
  return 1;
}

int mscModuleSetDebug(MscModuleDevice *host, int debug, int checkOnly) {
  if (debug != 0 && debug != 1) return 0;
  if (!checkOnly) {
    host->options.debug = debug != 0;
    host->device.setDebug(debug != 0);
  }
  return 1;
}

int mscModuleSetBaud(MscModuleDevice *host, int baud, int checkOnly) {
  if (!mscmouse::speedForBaud(baud)) {
    // Logged on the checking pass only, so a request that is checked and then set does not log the
    // same refusal twice.
    if (checkOnly) {
      const std::string text = "\"mscmouse Baud Rate\" " + std::to_string(baud) +
                               " is not a rate the serial line can take; use one of " +
                               mscmouse::supportedBauds() + ". Keeping " +
                               std::to_string(host->options.baud) + " baud.";
      host->say(MSC_LOG_ERROR, text);
    }
    return 0;
  }
  // Setting the rate already in force leaves the line alone.
  if (!checkOnly && baud != host->options.baud) {
    host->options.baud = baud;
    guarded(host, [baud](mscmouse::ModuleDevice &device) { device.setBaud(baud); });
  }
  return 1;
}

void mscModuleDelete(MscModuleDevice *host) {
  // DEVICE_OFF may have called off() already, or the device may never have been on, so off() has
  // to bear both.
  if (host != nullptr) guarded(host, [](mscmouse::ModuleDevice &device) { device.off(); });
  delete host;
}

void mscModuleOn(MscModuleDevice *host) {
  guarded(host, [](mscmouse::ModuleDevice &device) { device.on(); });
}

void mscModuleOff(MscModuleDevice *host) {
  guarded(host, [](mscmouse::ModuleDevice &device) { device.off(); });
}

void mscModuleRead(MscModuleDevice *host) {
  guarded(host, [](mscmouse::ModuleDevice &device) { device.read(); });
}

void mscModuleNameHolders(MscModuleDevice *host) {
  guarded(host, [](mscmouse::ModuleDevice &device) { device.nameHolders(); });
}

int mscModuleRetry(MscModuleDevice *host) {
  // A retry that threw is tried again: the line is still not up.
  int again = 1;
  // The result steers retryNow in mscmouse_drv.c: 1 runs the timer again after 1000 ms, 0 ends the
  // retries.
  guarded(host, [&again](mscmouse::ModuleDevice &device) { again = device.retry() ? 1 : 0; });
  return again;
}

}  // extern "C"
