// SPDX-License-Identifier: MIT
// The driver promises no heap use at all. Every entry point, both failure
// paths, the raw-byte dump and chunks far larger than the ring run here
// with every allocation of the process counted; the count must stay zero.
// The host below is built so that it allocates nothing itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "mscdriver.h"

int ddxDebug = 0;

namespace {

long messagesPrinted = 0;

}  // namespace

void ErrorF(const char *, ...) { ++messagesPrinted; }

namespace {

struct CountingPort {
  PortRecord record;  // first, so the operations can cast back
  bool failOpen = false;
  long opens = 0;
  long closes = 0;
  long controls = 0;
};

CountingPort &owner(PortRecord *port) { return *reinterpret_cast<CountingPort *>(port); }

int portOpen(PortRecord *port) {
  ++owner(port).opens;
  if (owner(port).failOpen) return 1;
  port->handle = 5;
  return 0;
}
int portClose(PortRecord *port) {
  ++owner(port).closes;
  port->handle = -1;
  return 0;
}
int portControl(PortRecord *port, int, void *) {
  ++owner(port).controls;
  return 0;
}
const PortOps kPortOps = {portOpen, portClose, portControl};

long eventsSeen = 0;
long movementSum = 0;
int countingSink(DeviceRecord *, PointerEvent *event) {
  ++eventsSeen;
  movementSum += event->dx + event->dy + event->buttons;
  return 0;
}

// n packets whose headers run through 0x80..0x87 and whose data bytes
// through every value, 0x80 among them.
std::vector<std::uint8_t> validPackets(std::size_t n) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(n * 5);
  for (std::size_t i = 0; i < n; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(0x80 + i % 8));
    for (int j = 1; j <= 4; ++j) bytes.push_back(static_cast<std::uint8_t>(i * 4 + j));
  }
  return bytes;
}

std::vector<std::uint8_t> noise(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::uint32_t state = 12345;
  for (std::uint8_t &byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

// Called through volatile pointers, so the compiler cannot drop an
// allocation whose result is never used.
void *(*volatile mallocFn)(std::size_t) = std::malloc;
void *(*volatile callocFn)(std::size_t, std::size_t) = std::calloc;
void *(*volatile reallocFn)(void *, std::size_t) = std::realloc;
void *(*volatile newFn)(std::size_t) = static_cast<void *(*)(std::size_t)>(&::operator new);
void *(*volatile newArrayFn)(std::size_t) = static_cast<void *(*)(std::size_t)>(&::operator new[]);
void *(*volatile alignedNewFn)(std::size_t, std::align_val_t) =
    static_cast<void *(*)(std::size_t, std::align_val_t)>(&::operator new);

// The counter must see each kind of allocation, exactly once, or a zero
// from the driver's run would prove nothing.
TEST(AllocationCounter, CountsEachAllocationOnce) {
  const struct {
    const char *name;
    void (*allocateOnce)();
  } cases[] = {
      {"malloc", [] { std::free(mallocFn(64)); }},
      {"calloc", [] { std::free(callocFn(8, 8)); }},
      {"realloc", [] { std::free(reallocFn(nullptr, 64)); }},
      {"operator new", [] { ::operator delete(newFn(64)); }},
      {"operator new[]", [] { ::operator delete[](newArrayFn(64)); }},
      {"aligned operator new",
       [] { ::operator delete (alignedNewFn(64, std::align_val_t{64}), std::align_val_t{64}); }},
      {"std::string",
       [] {
         std::string text(100, 'x');
         const char *volatile keep = text.data();
         (void)keep;
       }},
  };
  for (const auto &c : cases) {
    msc::memory::startCounting();
    c.allocateOnce();
    EXPECT_EQ(msc::memory::stopCounting(), 1) << c.name;
  }
  msc::memory::startCounting();
  EXPECT_EQ(msc::memory::stopCounting(), 0) << "counted with nothing allocated";
}

TEST(DriverAllocation, EntryPointsAndLargeChunksAllocateNothing) {
  // Everything the run needs is made before counting starts.
  const std::vector<std::uint8_t> packets = validPackets(200000);  // 1 MB
  const std::vector<std::uint8_t> garbage = noise(1 << 20);
  const std::string longSettings(200, 'S');
  auto ring = std::make_unique<ByteRing>();
  CountingPort port{};
  port.record = {-1, "/dev/ttyS0", longSettings.c_str(), &kPortOps};
  DeviceRecord device{};
  device.port = &port.record;
  device.ring = ring.get();
  eventsSeen = 0;
  messagesPrinted = 0;
  int results = 0;

  msc::memory::startCounting();
  port.record.deviceRef = nullptr;
  results += mscConfig(&device, countingSink);  // fails: 1 and a message
  port.record.deviceRef = "/dev/ttyS0";
  results += mscConfig(&device, countingSink);
  results += device.control(&device, 1, 2);  // closed port: 1 and a message
  results += device.enable(&device);
  results += device.enable(&device);
  results += device.control(&device, 1, 2);  // open port: 1, silent
  results +=
      device.processRawEvents(&device, nullptr, static_cast<int>(packets.size()), packets.data());
  results +=
      device.processRawEvents(&device, nullptr, static_cast<int>(garbage.size()), garbage.data());
  for (std::size_t at = 0; at + 4096 <= packets.size(); at += 4096) {
    results += device.processRawEvents(&device, nullptr, 4096, packets.data() + at);
  }
  for (std::size_t at = 0; at < 65536; ++at) {
    results += device.processRawEvents(&device, nullptr, 1, packets.data() + at);
  }
  results += device.processRawEvents(&device, nullptr, 0, packets.data());
  results += device.processRawEvents(&device, nullptr, -1, packets.data());
  ddxDebug = 1;
  results += device.processRawEvents(&device, nullptr, 4096, garbage.data());
  ddxDebug = 0;
  results += device.disable(&device);
  results += device.disable(&device);
  results += device.enable(&device);
  results += device.config(&device, countingSink);  // open on entry: close, open, close
  port.failOpen = true;
  results += device.enable(&device);                // fails: 1 and a message
  results += device.config(&device, countingSink);  // fails: 1 and a message
  const long allocations = msc::memory::stopCounting();

  EXPECT_EQ(allocations, 0) << "the driver allocated on the heap";
  // The run did real work: every path above was taken.
  EXPECT_EQ(results, 5) << "three failures and two refused control requests";
  EXPECT_EQ(messagesPrinted, 4 + 1 + 4096 + 1) << "four messages and one dump";
  EXPECT_GE(eventsSeen, 200000 + 199680 / 5 + 65536 / 5);
  EXPECT_EQ(port.opens, 6);
  EXPECT_EQ(port.closes, 5);
  EXPECT_EQ(port.controls, 3 * 2 + 2) << "three enables, two disables";
}

}  // namespace
