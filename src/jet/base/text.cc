/*
 * Converts between the engine's stored text forms and UTF-8. The stored forms are UCS-2
 * little-endian with surrogate pairs, Jet 4's compressed form marked by FF FE, and single-byte
 * text read as code page 1252. The reverse paths build UCS-2 and the compressed form from UTF-8,
 * and map UTF-8 onto code page bytes. Case folding and the no-case comparison cover ASCII and
 * Latin-1 letters, working on code points decoded by NextCodePoint.
 */
#include "jet/base/text.h"

#include <string_view>

#include "jet/base/bytes.h"

namespace tolvane::jet {

// One to four bytes by range; code points at 0x10000 or above take four.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUcs2(const uint8_t* data, size_t size, std::string& out) {
  // Byte pairs only; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint32_t c = Get16(data + i);
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is written as its own value.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < size) {
      const uint32_t low = Get16(data + i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendUtf8(c, out);
    }
  }
}

void AppendJet4Text(const uint8_t* data, size_t size, std::string& out) {
  // Without the FF FE marker, the whole field is plain UCS-2.
  if (size < 2 || data[0] != 0xFF || data[1] != 0xFE) {
    AppendUcs2(data, size, out);
    return;
  }
  // Text after the marker starts in the one-byte form, and each 00 byte switches between the
  // forms.
  bool compressed = true;
  size_t i = 2;
  while (i < size) {
    if (data[i] == 0) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      // Runs of ASCII are copied whole; they are nearly all text.
      size_t j = i;
      while (j < size && data[j] != 0 && data[j] < 0x80) ++j;
      if (j > i) {
        out.append(reinterpret_cast<const char*>(data + i), j - i);
        i = j;
      } else {
        // A byte from 0x80 to 0xFF in the one-byte form is the code point of the same value.
        AppendUtf8(data[i++], out);
      }
    } else {
      // In the two-byte form, a single last byte is dropped.
      if (i + 1 >= size) break;
      AppendUcs2(data + i, 2, out);
      i += 2;
    }
  }
}

namespace {

// 0x80..0x9F of code page 1252; the rest of the upper half is Latin-1.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// The code page argument is not read: bytes 0x80..0x9F go through the table, and 0xA0..0xFF become
// the code point of the same value.
void AppendCodePageText(const uint8_t* data, size_t size, uint16_t, std::string& out) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendUtf8(c < 0xA0 ? kCp1252High[c - 0x80] : c, out);
    }
  }
}

// Stops at the first character with no byte, storing it in unmappable, and leaves out holding the
// bytes before it. Outside code page 1252, only ASCII maps.
bool ToCodePage(std::string_view utf8, uint16_t code_page, std::string& out, uint32_t& unmappable) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t c = NextCodePoint(utf8, i);
    int byte = c < 0x80 ? static_cast<int>(c) : -1;
    if (byte < 0 && code_page == 1252) {
      if (c >= 0xA0 && c <= 0xFF) byte = static_cast<int>(c);
      for (int k = 0; byte < 0 && k < 32; ++k) {
        if (kCp1252High[k] == c) byte = 0x80 + k;
      }
    }
    if (byte < 0) {
      unmappable = c;
      return false;
    }
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

// Upper-case ASCII and Latin-1 0xC0..0xDE, except 0xD7, move up 32 to their lower case: 0xC9
// becomes 0xE9.
uint32_t FoldCase(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[j]);
    // When either byte is non-ASCII, both sides are decoded, so their indexes can advance by
    // different byte counts.
    if ((x | y) < 0x80) {
      // Both ASCII, as names nearly always are: no decoding needed.
      const uint32_t fx = FoldCase(x), fy = FoldCase(y);
      if (fx != fy) return fx < fy ? -1 : 1;
      ++i, ++j;
      continue;
    }
    const uint32_t ca = FoldCase(NextCodePoint(a, i));
    const uint32_t cb = FoldCase(NextCodePoint(b, j));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter comes first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const uint8_t b = static_cast<uint8_t>(s[i]);
  // The lead byte gives the number of continuation bytes. A stray continuation byte or an unknown
  // lead gives -1.
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  // An ASCII byte, a bad lead, or a sequence cut short by the end is returned as its own byte
  // value, advancing by one.
  if (extra <= 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  uint32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  i += extra + 1;
  return c;
}

size_t CharacterCount(std::string_view utf8) {
  size_t n = 0;
  // Counts every byte not of the form 10xxxxxx.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string ToUcs2(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  auto put = [&](uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Any lead byte of 0x80 or more that does not start two or three bytes is read as the start of
    // four. A sequence cut short uses the bytes that are there.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    i += extra + 1;
    // Code points above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // which gives D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 | (c >> 10));
      put(0xDC00 | (c & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

std::string ToJet4Text(std::string_view utf8, bool compress, size_t max_compressed) {
  std::string plain = ToUcs2(utf8);
  if (!compress) return plain;
  // FF FE, then one byte a character for U+0001..U+00FF, two for the rest, a 00 byte at
  // each switch between the two.
  std::string packed = "\xFF\xFE";
  bool narrow = true;
  for (size_t i = 0; i + 1 < plain.size(); i += 2) {
    const char low = plain[i], high = plain[i + 1];
    // A 00 byte marks a switch, so any character whose low byte is zero keeps the whole text
    // uncompressed.
    if (low == 0) return plain;
    // Characters U+0001..U+00FF fit in one byte.
    const bool fits = high == 0;
    if (fits != narrow) {
      packed.push_back(0);
      narrow = fits;
    }
    packed.push_back(low);
    if (!fits) packed.push_back(high);
  }
  // The packed form is used only when it is shorter and within max_compressed: "abc" packs to 5
  // bytes against 6.
  return packed.size() < plain.size() && packed.size() <= max_compressed ? packed : plain;
}

}  // namespace tolvane::jet
