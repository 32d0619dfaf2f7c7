/*
 * Checks the text form of a capture in both directions: chunks of bytes with a time are formatted
 * as lines, lines are parsed back, and a whole stream is read into a list of chunks. Lines without
 * data give an empty result, while malformed ones throw CaptureFormatError with a message that
 * names the offending field. Reading a stream adds the source's name and the line number to that
 * message.
 */
#include "capture_format.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace mscmouse {
namespace {

TEST(CaptureFormat, LineIsTimeWithSixDecimalsThenLowercaseHex) {
  const std::uint8_t bytes[] = {0x87, 0x05, 0xfd, 0x03, 0xfe, 0x00, 0x80};
  EXPECT_EQ(formatCaptureLine(0.0183424, bytes, sizeof bytes), "0.018342 87 05 fd 03 fe 00 80");
  EXPECT_EQ(formatCaptureLine(12.5, bytes, 1), "12.500000 87");
}

// Covers each possible byte value once, with a time that six decimals hold exactly.
TEST(CaptureFormat, ParsesWhatItFormats) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const auto chunk = parseCaptureLine(formatCaptureLine(3.25, all.data(), all.size()));
  ASSERT_TRUE(chunk);
  EXPECT_DOUBLE_EQ(chunk->seconds, 3.25);
  EXPECT_EQ(chunk->bytes, all);
}

TEST(CaptureFormat, CommentsAndBlankLinesAreNotChunks) {
  for (const char *line : {"# mscmouse capture", "", "   ", "  # indented", "\r"})
    EXPECT_FALSE(parseCaptureLine(line)) << '"' << line << '"';
}

TEST(CaptureFormat, AcceptsUppercaseHexTabsAndCarriageReturns) {
  const auto chunk = parseCaptureLine("0.5\tAB cd\r");
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->bytes, (std::vector<std::uint8_t>{0xab, 0xcd}));
}

// Each row pairs a line with a fragment its error must contain. A byte is exactly two hex digits,
// so both "8" and "870" fail.
TEST(CaptureFormat, RejectsMalformedLinesSayingWhy) {
  const struct {
    const char *line;
    const char *named;
  } cases[] = {{"x.5 87", "\"x.5\" is not a time"},
               {"-1 87", "\"-1\" is not a time"},
               {"0.5", "no bytes"},
               {"0.5 8", "\"8\" is not a byte"},
               {"0.5 870", "\"870\" is not a byte"},
               {"0.5 87 zz", "\"zz\" is not a byte"},
               {"0.5 87,05", "\"87,05\" is not a byte"}};
  for (const auto &c : cases) {
    try {
      parseCaptureLine(c.line);
      ADD_FAILURE() << "accepted \"" << c.line << '"';
    } catch (const CaptureFormatError &e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
          << "\"" << c.line << "\": " << e.what();
    }
  }
}

// Each data line stays a chunk of its own, so four lines with a header and a blank give two
// chunks, of 2 and 3 bytes.
TEST(CaptureFormat, ReadCaptureKeepsChunkingAndNamesTheBadLine) {
  std::istringstream good("# header\n0.1 87 05\n\n0.2 fd 03 fe\n");
  const auto chunks = readCapture(good, "mouse.cap");
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].bytes.size(), 2u);
  EXPECT_EQ(chunks[1].bytes.size(), 3u);
  EXPECT_DOUBLE_EQ(chunks[1].seconds, 0.2);

  std::istringstream bad("# header\n0.1 87 05\n0.2 fd 3 fe\n");
  try {
    readCapture(bad, "mouse.cap");
    ADD_FAILURE() << "accepted a bad line";
  } catch (const CaptureFormatError &e) {
    EXPECT_NE(std::string(e.what()).find("mouse.cap line 3: \"3\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace mscmouse
