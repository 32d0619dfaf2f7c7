// SPDX-License-Identifier: MIT
// The C functions of module_host.h over ModuleDevice: the options checked
// once, and no exception ever crossing into the server.
#include "module_host.h"

#include <exception>
#include <string>

#include "line_rate.hpp"
#include "module_device.hpp"
#include "outside_text.hpp"

struct MscModuleDevice {
  MscModuleDevice(const MscServerCalls *serverCalls, void *serverInput, const char *identifier,
                  const char *path, int baud, bool debug)
      : calls(serverCalls),
        input(serverInput),
        name(mscmouse::terminalSafe(identifier)),
        device(*serverCalls, serverInput, identifier, path, baud, debug) {}

  const MscServerCalls *calls;
  void *input;
  std::string name;  // made safe to show
  mscmouse::ModuleDevice device;
};

namespace {

void logLine(const MscServerCalls *calls, void *input, const std::string &name, MscLogLevel level,
             const std::string &text) {
  calls->log(input, level, (name + ": " + text).c_str());
}

template <typename Call>
void guarded(MscModuleDevice *host, Call call) {
  try {
    call(host->device);
  } catch (const std::exception &e) {
    logLine(host->calls, host->input, host->name, MSC_LOG_ERROR, e.what());
  } catch (...) {
    logLine(host->calls, host->input, host->name, MSC_LOG_ERROR,
            "failed for a reason it cannot name");
  }
}

}  // namespace

extern "C" {

MscModuleDevice *mscModuleNew(const MscServerCalls *calls, void *input, const char *identifier,
                              const char *path, int baud, int debug) {
  try {
    const std::string name = mscmouse::terminalSafe(identifier ? identifier : "");
    if (!mscmouse::speedForBaud(baud)) {
      const std::string text = "Option \"BaudRate\" \"" + std::to_string(baud) +
                               "\" is not a rate the serial line can take; use one of " +
                               mscmouse::supportedBauds() + " (Mouse Systems mice send at 1200).";
      logLine(calls, input, name, MSC_LOG_ERROR, text);
      return nullptr;
    }
    return new MscModuleDevice(calls, input, identifier ? identifier : "", path, baud, debug != 0);
  } catch (...) {
    calls->log(input, MSC_LOG_ERROR, "mscmouse: out of memory setting up a device");
    return nullptr;
  }
}

void mscModuleDelete(MscModuleDevice *host) {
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

int mscModuleRetry(MscModuleDevice *host) {
  // A retry that threw is tried again: the line is still not up.
  int again = 1;
  guarded(host, [&again](mscmouse::ModuleDevice &device) { again = device.retry() ? 1 : 0; });
  return again;
}

void mscModuleNameHolders(MscModuleDevice *host) {
  guarded(host, [](mscmouse::ModuleDevice &device) { device.nameHolders(); });
}

}  // extern "C"
