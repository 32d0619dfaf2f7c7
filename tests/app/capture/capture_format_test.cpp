// SPDX-License-Identifier: MIT
// The capture format: its lines, its header, what it refuses, read back as written.
#include "capture_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "capture_reader.hpp"

namespace mscmouse {
namespace {

// Seven decimals go in and six come out: 0.0183424 is written as 0.018342, and 12.5 is padded to
// 12.500000. The second call passes a length of 1, so just the first byte of the array may appear.
TEST(CaptureFormat, LineIsTimeWithSixDecimalsThenLowercaseHex) {
  const std::uint8_t bytes[] = {0x87, 0x05, 0xfd, 0x03, 0xfe, 0x00, 0x80};
  EXPECT_EQ(formatCaptureLine(0.0183424, bytes, sizeof bytes), "0.018342 87 05 fd 03 fe 00 80");
  EXPECT_EQ(formatCaptureLine(12.5, bytes, 1), "12.500000 87");
}

// Runs through all 256 byte values, so no value may be lost or changed on the way through hex. The
// time 3.25 fits in six decimals and is exact in binary, so rounding cannot blur the comparison.
TEST(CaptureFormat, ParsesWhatItFormats) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const auto chunk = parseCaptureLine(formatCaptureLine(3.25, all.data(), all.size()));
  ASSERT_TRUE(chunk);
  EXPECT_DOUBLE_EQ(chunk->seconds, 3.25);
  EXPECT_EQ(chunk->bytes, all);
}

// Such lines give an empty result and no exception, which lets a caller skip them and keep
// reading. A lone carriage return counts as blank, as an empty line with a CRLF ending would leave
// one.
TEST(CaptureFormat, CommentsAndBlankLinesAreNotChunks) {
  for (const char *line : {"# mscmouse capture", "", "   ", "  # indented", "\r"})
    EXPECT_FALSE(parseCaptureLine(line)) << '"' << line << '"';
}

// A tab separates fields as a space does, and the trailing carriage return must not become part of
// the last byte.
TEST(CaptureFormat, AcceptsUppercaseHexTabsAndCarriageReturns) {
  const auto chunk = parseCaptureLine("0.5\tAB cd\r");
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->bytes, (std::vector<std::uint8_t>{0xab, 0xcd}));
}

// The times show a strict grammar: digits are needed on both sides of a decimal point, and signs,
// exponents, hex floats and inf are refused even though strtod would take them. The word lost
// stands alone after the time, so it may neither follow bytes nor precede them.
TEST(CaptureFormat, RejectsMalformedLinesSayingWhy) {
  const struct {
    const char *line;
    // A part of the message that must appear, not the whole of it, so the surrounding wording can
    // change without breaking the case.
    const char *named;
  } cases[] = {{"x.5 87", "\"x.5\" is not a time"},
               {"-1 87", "\"-1\" is not a time"},
               {"+1 87", "\"+1\" is not a time"},
               {"1e200 87", "\"1e200\" is not a time"},
               {"0x1p4 87", "\"0x1p4\" is not a time"},
               {"inf 87", "\"inf\" is not a time"},
               {".5 87", "\".5\" is not a time"},
               {"5. 87", "\"5.\" is not a time"},
               {"1000000000.5 87", "more seconds than a capture lasts"},
               {"0.5", "no bytes"},
               {"0.5 8", "\"8\" is not a byte"},
               {"0.5 870", "\"870\" is not a byte"},
               {"0.5 87 zz", "\"zz\" is not a byte"},
               {"0.5 87,05", "\"87,05\" is not a byte"},
               {"0.5 87 lost", "\"lost\" is not a byte"},
               {"0.5 lost 87", "\"87\" is not a byte"},
               {"0.5 \x01", "\"\\x01\" is not a byte"},
               {"# mscmouse capture, format 3, written by mscmouse 9", "format 3, newer"},
               {"# mscmouse capture, format 12345678901234567890, written by x",
                "format 12345678901234567890, newer"},
               {"# mscmouse capture, format -1, written by mscmouse 9",
                "the header's format \"-1\" is not a format number"},
               {"# mscmouse capture, format x2, written by mscmouse 9",
                "the header's format \"x2\" is not a format number"},
               {"# mscmouse capture, format 2x, written by mscmouse 9",
                "the header's format \"2x\" is not a format number"},
               {"# mscmouse capture, format 0, written by mscmouse 9",
                "the header's format \"0\" is not a format number"},
               {"# mscmouse capture, format , written by mscmouse 9",
                "the header's format \"\" is not a format number"}};
  for (const auto &c : cases) {
    try {
      // The call must leave by the exception; reaching the next line means that the malformed text
      // was accepted.
      parseCaptureLine(c.line);
      ADD_FAILURE() << "accepted \"" << c.line << '"';
    } catch (const CaptureFormatError &e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
          << "\"" << c.line << "\": " << e.what();
    }
  }
}

// Both inputs raise the same exception type, and lineAtFault() tells them apart: false for a
// header whose format is newer, true for a line that is itself malformed.
TEST(CaptureFormat, ANewerFormatIsNoFaultOfTheLine) {
  try {
    parseCaptureLine("# mscmouse capture, format 3, written by mscmouse 9.0");
    ADD_FAILURE() << "accepted format 3";
  } catch (const CaptureFormatError &e) {
    EXPECT_FALSE(e.lineAtFault()) << e.what();
  }
  try {
    parseCaptureLine("0.5 8");
    ADD_FAILURE() << "accepted \"0.5 8\"";
  } catch (const CaptureFormatError &e) {
    EXPECT_TRUE(e.lineAtFault()) << e.what();
  }
}

// The limit is inclusive: 1000000000 passes here, while 1000000000.5 is refused above. A time may
// also be a whole number without a decimal point.
TEST(CaptureFormat, TakesTheBoundaryTimesAndOlderHeaders) {
  for (const char *line : {"0 87", "1000000000 87", "1000000000.000000 87", "12 87"})
    EXPECT_TRUE(parseCaptureLine(line)) << line;
  // A header with no format number and one with format 2 are both read as comments: no chunk and
  // no exception.
  for (const char *line : {"# mscmouse capture of /dev/ttyUSB0 at 1200 baud",
                           "# mscmouse capture, format 2, written by mscmouse 0.1.0"})
    EXPECT_FALSE(parseCaptureLine(line)) << line;
}

// The mark goes through the same parser as data lines, so callers must look at deviceLost to tell
// it from an ordinary chunk.
TEST(CaptureFormat, ALossLineIsAMarkWithoutBytes) {
  const auto chunk = parseCaptureLine(formatLossLine(2.5));
  ASSERT_TRUE(chunk);
  EXPECT_EQ(formatLossLine(2.5), "2.500000 lost");
  EXPECT_TRUE(chunk->deviceLost);
  EXPECT_TRUE(chunk->bytes.empty());
  EXPECT_DOUBLE_EQ(chunk->seconds, 2.5);
}

TEST(CaptureFormat, TheHeaderNamesFormatProgramAndSource) {
  const std::string header = captureHeader("/dev/ttyUSB0 at 1200 baud");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // program's version is left out of the comparison.
  EXPECT_EQ(header.rfind("# mscmouse capture, format 2, written by mscmouse ", 0), 0u) << header;
  EXPECT_NE(header.find("# of /dev/ttyUSB0 at 1200 baud\n"), std::string::npos) << header;
}

// The message must stay short whatever the input's size: a field of ten million characters is cut
// to its beginning and an ellipsis, and the whole text stays under 200 characters.
TEST(CaptureFormat, ARefusedFieldIsQuotedShort) {
  const std::string line = "0.5 " + std::string(10'000'000, 'z');
  try {
    parseCaptureLine(line);
    ADD_FAILURE() << "accepted a 10 MB field";
  } catch (const CaptureFormatError &e) {
    EXPECT_LT(std::strlen(e.what()), 200u) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"zzzzzzzzzzzzzzzzzzzzzzzz...\""), std::string::npos)
        << e.what();
  }
}

// A ReadSome over text, handing out at most step bytes a call as a pipe may.
ReadSome readFrom(std::string text, std::size_t step = 7) {
  // The position lives behind a shared pointer because the closure's call operator is const and
  // could not advance a plain captured number. Copies of the closure also share it and read on
  // from the same place.
  auto at = std::make_shared<std::size_t>(0);
  return [text = std::move(text), at, step](std::uint8_t *buffer, std::size_t size) {
    const std::size_t n = std::min({size, step, text.size() - *at});
    std::memcpy(buffer, text.data() + *at, n);
    *at += n;
    // Once the text is used up, n is 0, which marks the end of input.
    return n;
  };
}

// With seven bytes a call, the first read ends inside the header, at "# heade", so the reader has
// to join lines across reads. The header and the blank line yield no chunk but still count, which
// makes the bad line number 6.
TEST(CaptureReader, KeepsChunkingAndFeedsTheLinesBeforeABadOne) {
  CaptureReader reader("mouse.cap", readFrom("# header\n0.1 87 05\n\n0.2 fd 03 fe\n0.3 lost\n"
                                             "0.3 fd 3 fe\n"));
  const auto first = reader.next();
  const auto second = reader.next();
  const auto loss = reader.next();
  ASSERT_TRUE(first && second && loss);
  EXPECT_EQ(first->bytes, (std::vector<std::uint8_t>{0x87, 0x05}));
  EXPECT_EQ(second->bytes, (std::vector<std::uint8_t>{0xfd, 0x03, 0xfe}));
  EXPECT_DOUBLE_EQ(second->seconds, 0.2);
  EXPECT_TRUE(loss->deviceLost);
  try {
    reader.next();
    ADD_FAILURE() << "accepted a bad line";
  } catch (const CaptureFormatError &e) {
    EXPECT_NE(std::string(e.what()).find("mouse.cap line 6: \"3\""), std::string::npos) << e.what();
  }
}

// The cases with an unfinished last line show that the end of input does not excuse it: it is
// checked like the others. The NUL is appended as a character because a string literal would end
// there.
TEST(CaptureReader, RefusesWhatNoCaptureHoldsNamingTheLine) {
  const struct {
    std::string text;
    const char *named;
  } cases[] = {
      {"0.1 87\n0.2 05\n0.15 fd\n", "line 3: the time 0.150000 is earlier"},
      {std::string("0.1 87\n0.2 8") + '\0' + " 05\n", "line 2: the line holds a NUL byte"},
      {"0.1 87\n# x\n0.2 " + std::string(100'000, 'a') + "\n", "line 3: the line is longer than"},
      {"0.1 87\n0.2 " + std::string(100'000, 'a'), "line 2: the line is longer than"},
      {"0.1 87\n0.2 05 f", "line 2: \"f\" is not a byte"}};
  for (const auto &c : cases) {
    CaptureReader reader("m.cap", readFrom(c.text, 4096));
    try {
      // Good lines before the fault are read and dropped; the loop should end by the exception,
      // not by an empty result.
      while (reader.next()) {
      }
      ADD_FAILURE() << "accepted " << c.text.substr(0, 40);
    } catch (const CaptureFormatError &e) {
      EXPECT_NE(std::string(e.what()).find(std::string("m.cap ") + c.named), std::string::npos)
          << c.text.substr(0, 40) << ": " << e.what();
    }
  }
}

TEST(RawDumpReader, CutsTheDumpAsTheLineWouldDeliverIt) {
  // At 9600 baud, 8 bytes a chunk (about 10 ms), stamped at the last byte.
  RawDumpReader reader(readFrom(std::string(20, '\x87'), 3), 9600);
  std::vector<std::size_t> sizes;
  std::vector<double> times;
  while (const auto chunk = reader.next()) {
    sizes.push_back(chunk->bytes.size());
    times.push_back(chunk->seconds);
  }
  // The 20 bytes do not divide evenly, and the last 4 must still come out as a shorter chunk.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 8, 4}));
  // 11 bits a byte (start, 8 data, 2 stop): bytes 8, 16 and 20 end at
  // 88, 176 and 220 bits, that is 9.1666, 18.3333 and 22.9166 ms.
  ASSERT_EQ(times.size(), 3u);
  EXPECT_DOUBLE_EQ(times[0], 0.009166666666666667);
  EXPECT_DOUBLE_EQ(times[1], 0.018333333333333333);
  EXPECT_DOUBLE_EQ(times[2], 0.022916666666666665);
}

}  // namespace
}  // namespace mscmouse
