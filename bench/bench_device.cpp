// SPDX-License-Identifier: MIT
// The benchmarks' device record: a port that always opens and two sinks.
#include "bench_device.hpp"

#include <benchmark/benchmark.h>

#include <stdexcept>

int ddxDebug = 0;

// Takes any message and drops it, so that no output falls into the measured time.
void ErrorF(const char *, ...) {}

namespace msc::bench {
namespace {

int openPort(PortRecord *port) {
  // Only a number that is not negative, unlike the -1 of a closed port; no descriptor is opened.
  port->handle = 3;
  return 0;
}
int closePort(PortRecord *port) {
  port->handle = -1;
  return 0;
}
int controlPort(PortRecord *, int, void *) { return 0; }
const PortOps kPortOps = {openPort, closePort, controlPort};

int countingSink(DeviceRecord *device, PointerEvent *event) {
  BenchDevice &bench = *reinterpret_cast<BenchDevice *>(device);
  ++bench.events;
  // The unequal weights make swapped fields show: dx 2, dy 1 adds 11, while dx 1, dy 2 adds 13.
  bench.checksum += event->dx * 3 + event->dy * 5 + event->buttons;
  return 0;
}

int trivialSink(DeviceRecord *, PointerEvent *event) {
  // Makes the compiler keep the reads of the event, whose sum nothing else uses.
  benchmark::DoNotOptimize(event->dx + event->dy + event->buttons);
  return 0;
}

}  // namespace

BenchDevice::BenchDevice(Sink sink) : device{}, port{-1, "bench", "8N1", &kPortOps} {
  ring = std::make_unique<ByteRing>();
  device.port = &port;
  device.ring = ring.get();
  // Comes last, as mscConfig is handed a record whose port and ring are already set.
  if (mscConfig(&device, sink == Sink::kChecking ? countingSink : trivialSink) != 0) {
    throw std::runtime_error("mscConfig failed on the benchmark's device");
  }
}

}  // namespace msc::bench
