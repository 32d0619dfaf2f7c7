// SPDX-License-Identifier: MIT
// Text from outside the program (paths, process names, device attributes)
// made safe to show on a terminal or in a text report, and valid for JSON.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace mscmouse {
namespace outside_text_detail {

// Length of the well-formed UTF-8 sequence starting at text[at] (1 to 4), or 0
// when that byte does not start one: a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF or a sequence cut short.
inline std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // no overlong forms
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  return length;
}

inline void appendHexEscape(std::string &out, unsigned char c) {
  const char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 0xf];
}

}  // namespace outside_text_detail

// For a terminal, stderr or a text report. Printable ASCII and well-formed
// UTF-8 stay as they are. Every control byte (0x00-0x1f, 0x7f), every C1
// control (U+0080-U+009F, which some terminals obey as escapes) and every byte
// that is not part of well-formed UTF-8 is written as \xNN, two lower-case hex
// digits per byte; a backslash is written as \\. So nothing from outside can
// move the cursor or start an escape sequence, and the bytes can be read back.
inline std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = outside_text_detail::utf8Length(text, at);
    const bool c1 = length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
    if (length == 0 || lead < 0x20 || lead == 0x7f || c1) {
      const std::size_t bytes = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < bytes; ++i)
        outside_text_detail::appendHexEscape(out, static_cast<unsigned char>(text[at + i]));
      at += bytes;
    } else if (lead == '\\') {
      out += "\\\\";
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

// For JSON, whose strings must be UTF-8: well-formed UTF-8 stays as it is (the
// JSON writer escapes control characters itself) and every byte that is not
// part of well-formed UTF-8 becomes U+FFFD, the replacement character, one
// for each such byte.
inline std::string utf8Safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = outside_text_detail::utf8Length(text, at);
    if (length == 0) {
      out += "\xef\xbf\xbd";
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

// For one word of a shell command shown for the user to paste, safe on a
// terminal as it stands (it never goes through terminalSafe, whose \\ would
// change the word): as it is when it holds only letters, digits and
// _ @ % + = : , . / -; in single quotes (a quote inside as '\'') when all of
// it is printable, a backslash included, since nothing is special there; and
// otherwise in bash's $'...', with \xNN for what terminalSafe escapes, and
// \\ and \' for a backslash and a quote. Pasted, it names exactly these bytes
// and runs nothing of its own.
inline std::string shellWord(std::string_view text) {
  bool plain = !text.empty();
  for (const char c : text)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("_@%+=:,./-").find(c) != std::string_view::npos);
  if (plain) return std::string(text);
  const std::string shown = terminalSafe(text);
  // terminalSafe changes nothing but the backslashes (each one made two)
  // exactly when every byte is printable.
  const auto backslashes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\\'));
  if (shown.size() == text.size() + backslashes) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  // terminalSafe's \xNN and \\ are what $'...' reads back as these bytes.
  std::string out = "$'";
  for (const char c : shown) out += c == '\'' ? std::string("\\'") : std::string(1, c);
  return out + "'";
}

}  // namespace mscmouse
