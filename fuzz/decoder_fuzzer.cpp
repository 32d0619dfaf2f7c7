// SPDX-License-Identifier: MIT
// Feeds one byte stream to the installed processRawEvents in chunks the
// input chooses, and holds the result against a one-pass decoding of the
// whole stream: same events in the same order, same bytes left pending,
// whatever the split. The ring is checked after every call.
//
// Input: a flags byte (bit 0 ddxDebug, bits 1-3 where the ring starts, bit 4
// a host-filled ring), with bit 4 a byte saying how much of the stream the
// host puts in the ring itself before the first call, a count of chunk-size
// codes and the codes (see chunkSize), then the stream. The codes are used
// in turn, over and over, until the stream runs out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "captured_messages.hpp"
#include "fake_port.hpp"
#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "mscdriver.h"
#include "reference_decoder.hpp"
#include "ring_audit.hpp"

namespace {

using msc::fuzz::ReferenceEvent;

// Where the empty ring starts. Every empty ring with both pointers together
// is a state the driver reaches after enough traffic; starting near the end
// of the storage makes short inputs cross the wrap.
constexpr std::ptrdiff_t kRingStarts[] = {0, 1, 4096, 8187, 8188, 8189, 8190, 8191};

struct Run {
  DeviceRecord device;  // first, so the sink's DeviceRecord* leads back here
  const std::vector<ReferenceEvent> *expected;
  std::size_t delivered = 0;
  std::size_t fedThroughCall = 0;  // stream bytes given to the driver once this call is done
  std::size_t due = 0;             // events whose last byte has been given
};

// The sizes of the calls: the codes in turn, pass after pass, while a pass
// still moves the stream on; whatever is left goes in one last chunk.
std::vector<int> planChunks(const std::vector<int> &codes, std::size_t streamSize) {
  std::vector<int> plan;
  std::size_t planned = 0;
  bool progress = true;
  while (progress && (plan.empty() || planned < streamSize)) {
    progress = false;
    for (const int code : codes) {
      if (code > 0 && planned == streamSize) continue;
      const int chunk = code > 0 ? static_cast<int>(std::min<std::size_t>(
                                       static_cast<std::size_t>(code), streamSize - planned))
                                 : code;
      plan.push_back(chunk);
      if (chunk > 0) {
        planned += static_cast<std::size_t>(chunk);
        progress = true;
      }
    }
  }
  if (planned < streamSize) plan.push_back(static_cast<int>(streamSize - planned));
  return plan;
}

int recordEvent(DeviceRecord *device, PointerEvent *event) {
  Run &run = *reinterpret_cast<Run *>(device);
  MSC_FUZZ_CHECK(run.delivered < run.expected->size(), "event %zu is one too many", run.delivered);
  const ReferenceEvent &want = (*run.expected)[run.delivered];
  MSC_FUZZ_CHECK(want.start + 5 <= run.fedThroughCall,
                 "event %zu delivered before its last byte arrived", run.delivered);
  MSC_FUZZ_CHECK(
      event->kind == 1 && event->length == 52 && event->extra1 == 0 && event->extra2 == 0,
      "event %zu: kind %d length %d extra %d %d", run.delivered, event->kind, event->length,
      event->extra1, event->extra2);
  MSC_FUZZ_CHECK(event->dx == want.dx && event->dy == want.dy && event->buttons == want.buttons,
                 "event %zu at stream offset %zu: got (%d, %d, %d), want (%d, %d, %d)",
                 run.delivered, want.start, event->dx, event->dy, event->buttons, want.dx, want.dy,
                 want.buttons);
  ++run.delivered;
  return 0;
}

void checkAfterCall(Run &run, const std::vector<std::uint8_t> &stream) {
  const ByteRing &ring = *run.device.ring;
  const std::string fault = msc::fuzz::ringFault(ring);
  MSC_FUZZ_CHECK(fault.empty(), "ring after %zu bytes: %s", run.fedThroughCall, fault.c_str());
  MSC_FUZZ_CHECK(ring.count <= 4, "%d bytes pending", ring.count);

  // Every packet complete by now has been delivered, so what is pending is
  // the tail after the last packet, at most four bytes of it.
  const auto &expected = *run.expected;
  std::size_t &due = run.due;
  while (due < expected.size() && expected[due].start + 5 <= run.fedThroughCall) ++due;
  MSC_FUZZ_CHECK(run.delivered == due, "after %zu bytes: %zu events delivered, %zu due",
                 run.fedThroughCall, run.delivered, due);
  const std::size_t lastEnd = due == 0 ? 0 : expected[due - 1].start + 5;
  const std::size_t pending = std::min<std::size_t>(run.fedThroughCall - lastEnd, 4);
  const std::vector<std::uint8_t> want(stream.begin() + (run.fedThroughCall - pending),
                                       stream.begin() + run.fedThroughCall);
  MSC_FUZZ_CHECK(msc::fuzz::heldBytes(ring) == want, "after %zu bytes: %d pending, want %zu",
                 run.fedThroughCall, ring.count, pending);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  msc::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.byte();
  ddxDebug = flags & 1;
  // 0 to the whole ring, in steps of 32 bytes, and a few bytes more or less.
  const std::size_t preloadWanted =
      flags & 0x10 ? std::min<std::size_t>(MSC_RING_CAPACITY, input.byte() * 33u) : 0;
  std::vector<int> chunkSizes(input.byte() % 17);
  for (int &chunk : chunkSizes) chunk = msc::fuzz::chunkSize(input.byte());
  std::size_t streamSize = 0;
  const std::uint8_t *streamStart = input.bytes(input.remaining(), &streamSize);
  const std::vector<std::uint8_t> stream(streamStart, streamStart + streamSize);
  const msc::fuzz::ReferenceDecoding reference = msc::fuzz::decodeWhole(stream.data(), streamSize);

  msc::test_host::FakePort port;
  auto ring = std::make_unique<ByteRing>();
  Run run{};
  run.device.port = &port.record;
  run.device.ring = ring.get();
  run.expected = &reference.events;
  MSC_FUZZ_CHECK(mscConfig(&run.device, recordEvent) == 0, "mscConfig failed");
  const std::ptrdiff_t start = kRingStarts[(flags >> 1) & 7];
  ring->readPtr = ring->writePtr = ring->data + start;
  // A host may hand over a ring it filled itself: the start of the stream,
  // written in place, wrapping where the storage ends.
  const std::size_t preload = std::min(preloadWanted, streamSize);
  for (std::size_t i = 0; i < preload; ++i)
    ring->data[(static_cast<std::size_t>(start) + i) % MSC_RING_CAPACITY] = stream[i];
  ring->writePtr = ring->data + (static_cast<std::size_t>(start) + preload) % MSC_RING_CAPACITY;
  ring->count = static_cast<int>(preload);
  run.fedThroughCall = preload;
  msc::test_host::takeMessages();

  std::vector<int> plan = planChunks(chunkSizes, streamSize - preload);
  if (plan.empty()) plan.push_back(0);  // the host's bytes still get their call
  for (const int chunk : plan) {
    // Each chunk in a buffer of exactly its size, so that AddressSanitizer
    // sees any read beyond it; an empty chunk gets an empty buffer.
    const std::size_t length = chunk > 0 ? static_cast<std::size_t>(chunk) : 0;
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length]);
    std::copy_n(stream.begin() + run.fedThroughCall, length, bytes.get());
    run.fedThroughCall += length;

    const int result = run.device.processRawEvents(&run.device, nullptr, chunk, bytes.get());
    MSC_FUZZ_CHECK(result == 0, "processRawEvents returned %d", result);
    const std::vector<std::string> printed = msc::test_host::takeMessages();
    if (ddxDebug) {
      MSC_FUZZ_CHECK(printed == msc::test_host::expectedDump(chunk, bytes.get()),
                     "dump of a chunk of %d bytes is wrong", chunk);
    } else {
      MSC_FUZZ_CHECK(printed.empty(), "%zu lines printed without ddxDebug", printed.size());
    }
    checkAfterCall(run, stream);
  }

  MSC_FUZZ_CHECK(run.delivered == reference.events.size(), "%zu events, want %zu", run.delivered,
                 reference.events.size());
  const std::vector<std::uint8_t> tail(stream.begin() + reference.pendingFrom, stream.end());
  MSC_FUZZ_CHECK(msc::fuzz::heldBytes(*ring) == tail, "%d bytes pending at the end, want %zu",
                 ring->count, tail.size());
  return 0;
}
