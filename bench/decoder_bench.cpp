// SPDX-License-Identifier: MIT
// Decoder throughput in bytes per second, through the processRawEvents that
// mscConfig installs, beside the straightforward decoder on the same
// streams and chunk sizes in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_device.hpp"
#include "straightforward_decoder.hpp"
#include "streams.hpp"

namespace {

using Decoder = int (*)(DeviceRecord *, void *, int, const std::uint8_t *);

constexpr std::size_t kStreamSize = 64 * 1024;

// Hands the stream over in pieces of chunk bytes, the last one shorter: 65536 bytes in chunks of 5
// make 13107 calls with 5 bytes and one with 1. chunk must be above 0, or the loop would not
// advance.
void feed(msc::bench::BenchDevice &bench, Decoder decode, const std::vector<std::uint8_t> &stream,
          int chunk) {
  const int size = static_cast<int>(stream.size());
  for (int at = 0; at < size; at += chunk) {
    const int length = size - at < chunk ? size - at : chunk;
    decode(&bench.device, nullptr, length, stream.data() + at);
  }
}

// Both decoders must give the same events, or the comparison is void.
// Returns the number of events, or -1 when they differ.
std::int64_t checkedEvents(const std::vector<std::uint8_t> &stream, int chunk) {
  using msc::bench::BenchDevice;
  // Each decoder gets a device of its own, so neither sees the other's state or adds to its
  // counts.
  BenchDevice driver(BenchDevice::Sink::kChecking);
  BenchDevice straightforward(BenchDevice::Sink::kChecking);
  feed(driver, driver.device.processRawEvents, stream, chunk);
  feed(straightforward, msc::bench::straightforwardProcessRawEvents, stream, chunk);
  // No events at all counts as a difference too; otherwise two decoders that both report nothing
  // would pass as equal.
  const bool same = driver.events > 0 && driver.events == straightforward.events &&
                    driver.checksum == straightforward.checksum;
  return same ? driver.events : -1;
}

void decodeStream(benchmark::State &state, const std::vector<std::uint8_t> *stream, int chunk,
                  bool useDriver) {
  // Runs before the timed loop, so the checking sink's work is not part of the figures.
  const std::int64_t events = checkedEvents(*stream, chunk);
  if (events < 0) {
    state.SkipWithError("the two decoders disagree on this stream");
    return;
  }
  msc::bench::BenchDevice bench(msc::bench::BenchDevice::Sink::kTrivial);
  const Decoder decode =
      useDriver ? bench.device.processRawEvents : msc::bench::straightforwardProcessRawEvents;
  // Every iteration feeds the whole stream to the same device, so setting the device up is not
  // timed.
  for (auto _ : state) {
    feed(bench, decode, *stream, chunk);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream->size()));
  // kIsRate divides the total by the elapsed time, which makes this events per second.
  state.counters["events"] =
      benchmark::Counter(static_cast<double>(events) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char **argv) {
  // The registered benchmarks keep only pointers to these vectors, so both must live until the
  // benchmarks have run.
  static const std::vector<std::uint8_t> valid = msc::bench::validStream(kStreamSize);
  static const std::vector<std::uint8_t> garbage = msc::bench::garbageStream(kStreamSize);
  const struct {
    const char *name;
    const std::vector<std::uint8_t> *stream;
  } streams[] = {{"valid", &valid}, {"garbage", &garbage}};
  for (const auto &stream : streams) {
    // Two streams, four chunk sizes and two decoders give 16 benchmarks, with names such as
    // decode/valid/chunk:5/driver.
    for (const int chunk : {1, 5, 64, 4096}) {
      for (const bool useDriver : {true, false}) {
        const std::string name = std::string("decode/") + stream.name +
                                 "/chunk:" + std::to_string(chunk) +
                                 (useDriver ? "/driver" : "/straightforward");
        benchmark::RegisterBenchmark(name.c_str(), decodeStream, stream.stream, chunk, useDriver);
      }
    }
  }
  // Initialize takes the flags it knows out of argv; whatever is left after that is reported as
  // unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
