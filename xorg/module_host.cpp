// SPDX-License-Identifier: MIT
// The C functions of module_host.h over ModuleDevice: the options read
// once, and no exception ever crossing into the server.
#include "module_host.h"

#include <exception>
#include <string>
#include <vector>

#include "module_device.hpp"
#include "module_options.hpp"

struct MscModuleDevice {
  MscModuleDevice(const MscServerCalls *serverCalls, void *serverInput,
                  const mscmouse::ModuleOptions &read)
      : calls(serverCalls),
        input(serverInput),
        options(read),
        device(*serverCalls, serverInput, read.path, read.baud, read.debug) {}

  const MscServerCalls *calls;
  void *input;
  mscmouse::ModuleOptions options;
  mscmouse::ModuleDevice device;
};

namespace {

template <typename Call>
void guarded(MscModuleDevice *host, Call call) {
  try {
    call(host->device);
  } catch (const std::exception &e) {
    host->calls->log(host->input, MSC_LOG_ERROR, e.what());
  } catch (...) {
    host->calls->log(host->input, MSC_LOG_ERROR, "failed for a reason it cannot name");
  }
}

}  // namespace

extern "C" {

MscModuleDevice *mscModuleNew(const MscServerCalls *calls, void *input, const MscOption *options,
                              int count) {
  try {
    std::vector<mscmouse::SectionOption> section;
    for (int i = 0; i < count; ++i)
      section.push_back({options[i].name, options[i].value != nullptr ? options[i].value : ""});
    const mscmouse::OptionsVerdict verdict = mscmouse::readModuleOptions(section);
    for (const std::string &line : verdict.notUsed)
      calls->log(input, MSC_LOG_WARNING, line.c_str());
    for (const std::string &line : verdict.refusals) calls->log(input, MSC_LOG_ERROR, line.c_str());
    if (!verdict.options) return nullptr;
    return new MscModuleDevice(calls, input, *verdict.options);
  } catch (...) {
    calls->log(input, MSC_LOG_ERROR, "out of memory setting up the device");
    return nullptr;
  }
}

void mscModuleSettings(const MscModuleDevice *host, MscModuleSettings *settings) {
  const mscmouse::ModuleOptions &options = host->options;
  settings->baud = options.baud;
  settings->debug = options.debug ? 1 : 0;
  settings->buttonMap[0] = 0;
  for (int i = 0; i < 3; ++i)
    settings->buttonMap[i + 1] = static_cast<unsigned char>(options.buttons[i]);
  settings->scrollButton = options.scrollButton;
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

}  // extern "C"
