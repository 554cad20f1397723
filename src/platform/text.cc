/*
 * Keeps text as UTF-8 and counts it in code points: Decode and Encode convert between UTF-8 bytes
 * and 32-bit characters, and Length, Left, Right and Find count lead bytes to turn byte offsets
 * into character positions. Upper decodes, maps each character through the included case table
 * with a binary search, and encodes again. Windows-1252 conversion goes through the 32-slot table
 * for bytes 0x80 to 0x9F; other bytes stand for the code point of the same value, and a slot of 0
 * lets its byte stand for itself both ways.
 */
#include "platform/text.h"

#include <algorithm>
#include <iterator>

namespace tolvane::text {
namespace {

// One row of the upper-case table; UpperChar searches by lower, so the included rows must stay
// sorted by lower.
struct CasePair {
  uint16_t lower;
  uint16_t upper;
};

constexpr CasePair kUpper[] = {
#include "platform/upper_table.inc"
};

// Windows-1252 0x80..0x9F; 0 marks the five undefined codes.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one code point as 1 to 4 UTF-8 bytes: é (U+00E9) gives 0xC3 then 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Byte offset of the n-th character (or the end).
size_t OffsetOf(std::string_view s, size_t n) {
  // Each step passes one lead byte and its continuation bytes (10xxxxxx). Example: "aé" with n 2
  // stops at 3, the end; an n beyond the length also gives the end.
  size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return i;
}

}  // namespace

// Example: 0xC3 0xA9 has lead 110xxxxx, so one continuation byte follows and c becomes (0x03 << 6)
// | 0x29 = U+00E9. A lead byte whose continuation is missing or cut off by the end yields U+FFFD
// and moves on one byte, so each stray continuation byte after it becomes U+FFFD too.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t c;
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    } else if ((b >> 5) == 6) {
      extra = 1, c = b & 0x1F;
    } else if ((b >> 4) == 14) {
      extra = 2, c = b & 0x0F;
    } else if ((b >> 3) == 30) {
      extra = 3, c = b & 0x07;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    int k = 1;
    for (; k <= extra && i + k < s.size(); ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) break;
      c = (c << 6) | (cb & 0x3F);
    }
    if (k <= extra) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += c;
    i += extra + 1;
  }
  return out;
}

std::string Encode(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) AppendUtf8(out, c);
  return out;
}

// Counts every byte that is not a continuation byte: "aé" is 3 bytes and 2 characters.
size_t Length(std::string_view s) {
  size_t n = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Left(std::string_view s, size_t n) { return std::string(s.substr(0, OffsetOf(s, n))); }

// Example: Right("aéb", 1) has length 3, skips 2 characters to byte 3 and returns "b"; an n at or
// past the length returns the whole string.
std::string Right(std::string_view s, size_t n) {
  size_t len = Length(s);
  if (n >= len) return std::string(s);
  return std::string(s.substr(OffsetOf(s, len - n)));
}

// Byte search, then the bytes before the match are counted in characters: Find("aéb", "b") matches
// at byte 3, "aé" has 2 characters, so it returns 3. An empty what gives 1.
size_t Find(std::string_view s, std::string_view what) {
  size_t at = s.find(what);
  if (at == std::string_view::npos) return 0;
  return Length(s.substr(0, at)) + 1;
}

char32_t UpperChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // The table holds 16-bit values, so characters above U+FFFF come back unchanged.
  if (c > 0xFFFF) return c;
  // A character without an entry maps to itself.
  auto it = std::lower_bound(std::begin(kUpper), std::end(kUpper), c,
                             [](const CasePair& p, char32_t v) { return p.lower < v; });
  if (it != std::end(kUpper) && it->lower == c) return it->upper;
  return c;
}

std::string Upper(std::string_view s) {
  // Pure ASCII skips decoding and changes only a to z; otherwise invalid bytes come out as U+FFFD
  // after the trip through Decode.
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  std::u32string chars = Decode(s);
  for (char32_t& c : chars) c = UpperChar(c);
  return Encode(chars);
}

std::string TrimBlanks(std::string_view s) {
  // Only ' ' counts as blank: tabs and line ends stay. An empty or all-blank string gives "".
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

uint8_t Cp1252Code(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  // Linear search of the 32 slots, skipping empty ones; the slot index plus 0x80 is the byte.
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<uint8_t>(0x80 + i);
  // The five codes without a character round-trip as themselves.
  if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0) return static_cast<uint8_t>(c);
  return '?';
}

std::string ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // One byte per decoded character, so invalid UTF-8 becomes U+FFFD and then '?'.
  for (char32_t c : Decode(utf8)) out += static_cast<char>(Cp1252Code(c));
  return out;
}

std::string FromCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    char32_t c = b;
    // Only defined slots are translated; every other byte keeps its value as the code point and
    // goes out as UTF-8.
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) c = kCp1252High[b - 0x80];
    AppendUtf8(out, c);
  }
  return out;
}

std::string Decimal(long long value) { return std::to_string(value); }

}  // namespace tolvane::text
