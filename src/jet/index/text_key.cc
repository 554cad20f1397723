#include "jet/index/text_key.h"

#include <cstdio>
#include <vector>

#include "jet/base/error.h"

namespace tolvane::jet {
namespace {

#include "jet/index/sort_codes.inc"

enum Kind : uint8_t {
  kNone = 0,           // not keyed at all
  kSimple = 1,         // inline code only
  kInternational = 2,  // inline code plus an accent code among the extra codes
  kUnprintable = 3,    // no inline code; listed at the end with its position
  kModifier = 4,       // combining mark: added to the accent code before it
  kIntlFlagged = 5,    // as international, plus a two-bit flag of its own
  kSignificant = 6,    // General 97: inline code that counts for the accent positions
  kRun = 7,            // record form only
};

struct Code {
  uint8_t kind = kNone;
  uint8_t flag = 0;
  uint8_t inline_size = 0;
  uint8_t extra_size = 0;
  uint8_t inline_bytes[8] = {};
  uint8_t extra[4] = {};
};

[[noreturn]] void Unkeyable(const std::string& why) {
  throw Error(3251, "Operation is not supported for this type of object.", "DAO.Database", "index key: " + why);
}

// Expands the generator's records into one Code per code unit.
std::vector<Code> Expand(const char* records, size_t size, size_t units) {
  std::vector<Code> out;
  out.reserve(units);
  const auto* p = reinterpret_cast<const uint8_t*>(records);
  const uint8_t* end = p + size;
  while (p < end) {
    const uint8_t h = *p++;
    if ((h & 7) == kRun) {
      const uint8_t n = *p++;
      for (int i = 0; i < n; ++i) {
        if (!(h & 8)) {
          out.emplace_back();
          continue;
        }
        Code next = out.back();  // one above the code before, as a big-endian number
        for (int b = next.inline_size - 1; b >= 0 && ++next.inline_bytes[b] == 0; --b) {
        }
        out.push_back(next);
      }
      continue;
    }
    Code c;
    c.kind = h & 7;
    c.flag = (h >> 3) & 1;
    c.extra_size = (h >> 4) & 3;
    c.inline_size = h >> 6;
    if (c.inline_size == 3) c.inline_size = *p++;
    if (c.inline_size > sizeof c.inline_bytes) Unkeyable("sort code table is damaged");
    for (int i = 0; i < c.inline_size; ++i) c.inline_bytes[i] = *p++;
    for (int i = 0; i < c.extra_size; ++i) c.extra[i] = *p++;
    out.push_back(c);
  }
  if (out.size() != units) Unkeyable("sort code table is damaged");
  return out;
}

// Each table is expanded on first use of its order.
const std::vector<Code>& Codes(TextKeyOrder order) {
  switch (order) {
    case TextKeyOrder::kGeneralLegacy: {
      static const std::vector<Code> codes = Expand(kGeneralLegacyCodes, kGeneralLegacyCodesSize, 0x10000);
      return codes;
    }
    case TextKeyOrder::kGeneral: {
      static const std::vector<Code> codes = Expand(kGeneralCodes, kGeneralCodesSize, 0x10000);
      return codes;
    }
    default: {
      static const std::vector<Code> codes = Expand(kGeneral97Codes, kGeneral97CodesSize, 0x100);
      return codes;
    }
  }
}

std::string Describe(char32_t c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// The characters that count: at most 255, then without trailing blanks.
std::vector<char32_t> KeyCharacters(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size() && out.size() < 255;) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) Unkeyable("text is not valid UTF-8");
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size()) Unkeyable("text is not valid UTF-8");
      c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += extra + 1;
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

// What follows the inline codes of a Jet 4 General key, gathered character by character.
struct GeneralExtras {
  std::string extra;           // accent codes, 02 for a character without one
  int extra_chars = 0;         // characters extra accounts for
  int unprintable_prefix = 0;  // a leading modifier with no accent code to add to
  bool extra_started = false;
  std::string unprintable, flags;
};

// `at`: the characters with an inline code before this one.
void AddAccentCode(const Code& c, int at, GeneralExtras& x) {
  if (c.kind == kIntlFlagged) x.flags.push_back(c.flag ? 0x02 : 0x03);
  if (c.kind != kModifier && c.extra_size == 0) return;
  x.extra_started = true;
  if (x.extra_chars < at) {
    x.extra.append(at - x.extra_chars, '\x02');
    x.extra_chars = at;
  }
  if (c.kind != kModifier) {
    x.extra.append(reinterpret_cast<const char*>(c.extra), c.extra_size);
    ++x.extra_chars;
  } else if (!x.extra.empty()) {
    x.extra.back() = static_cast<char>(x.extra.back() + c.extra[0]);
  } else {
    x.extra.push_back(static_cast<char>(c.extra[0]));
    x.unprintable_prefix = 1;
  }
}

void AddUnprintable(const Code& c, int at, GeneralExtras& x) {
  // Positions count the accent codes as they stand, before the trailing 02s go.
  const int offset =
      x.extra_started ? static_cast<int>(x.extra.size()) + (at - x.extra_chars) - x.unprintable_prefix : at;
  const int where = (7 + 4 * offset) | 0x8000;
  x.unprintable.push_back(static_cast<char>((where >> 8) & 0xFF));
  x.unprintable.push_back(static_cast<char>(where & 0xFF));
  x.unprintable.push_back(0x06);
  x.unprintable.append(reinterpret_cast<const char*>(c.extra), c.extra_size);
}

// Trailing 03 flags say nothing; the rest go three to a byte under a 10 prefix.
void AppendFlags(std::string& flags, std::string& key) {
  while (!flags.empty() && flags.back() == 0x03) flags.pop_back();
  uint8_t byte = 0x80;
  int n = 0;
  for (char f : flags) {
    byte |= static_cast<uint8_t>(f << ((2 - n) * 2));
    if (++n == 3) {
      key.push_back(static_cast<char>(byte));
      byte = 0x80;
      n = 0;
    }
  }
  if (n > 0) key.push_back(static_cast<char>(byte));
  key.append("\xFF\x02\x80\xFF\x80", 5);
}

void AppendExtras(GeneralExtras& x, std::string& key) {
  key.push_back(0x01);
  while (!x.extra.empty() && static_cast<uint8_t>(x.extra.back()) <= 0x02) x.extra.pop_back();
  const bool has_flags = !x.flags.empty();
  const bool has_unprintable = !x.unprintable.empty();
  key.append(x.extra);
  if (!has_flags && !has_unprintable) return;
  key.append("\x01\x01", 2);
  if (has_flags) {
    AppendFlags(x.flags, key);
    if (has_unprintable) key.push_back('\xFF');
  }
  if (has_unprintable) {
    key.push_back(0x01);
    key.append(x.unprintable);
  }
}

// Jet 4 General orders: inline codes, then (when any) the accent codes, the two-bit flags
// and the unprintable characters with their positions.
void AppendGeneral(const std::vector<Code>& codes, const std::vector<char32_t>& text, std::string& key) {
  GeneralExtras x;
  int position = 0;  // characters with an inline code so far
  for (char32_t ch : text) {
    if (ch > 0xFFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
      Unkeyable("character " + Describe(ch) + " is outside the Basic Multilingual Plane");
    }
    const Code& c = codes[ch];
    const int at = position;
    if (c.inline_size) {
      key.append(reinterpret_cast<const char*>(c.inline_bytes), c.inline_size);
      ++position;
    }
    switch (c.kind) {
      case kInternational:
      case kIntlFlagged:
      case kModifier:
        AddAccentCode(c, at, x);
        break;
      case kUnprintable:
        AddUnprintable(c, at, x);
        break;
      default:
        break;
    }
  }
  AppendExtras(x, key);
}

uint8_t CodePage1252Byte(char32_t ch) {
  // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character and read as the same code point.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF) || ch == 0x81 || ch == 0x8D || ch == 0x8F || ch == 0x90 || ch == 0x9D) {
    return static_cast<uint8_t>(ch);
  }
  for (const auto& m : kCodePage1252Above255) {
    if (m.unit == ch) return m.byte;
  }
  Unkeyable("character " + Describe(ch) + " is not in the file's code page (1252)");
}

// Jet 3 General 97: inline codes of the code-page bytes, then accent codes as nibbles
// between 0 nibbles, each after a 2 for every significant letter since the one before.
void AppendGeneral97(const std::vector<char32_t>& text, std::string& key) {
  const std::vector<Code>& codes = Codes(TextKeyOrder::kGeneral97);
  std::vector<uint8_t> nibbles;
  int significant = 0;
  for (char32_t ch : text) {
    const Code& c = codes[CodePage1252Byte(ch)];
    key.append(reinterpret_cast<const char*>(c.inline_bytes), c.inline_size);
    if (c.kind == kSignificant) {
      ++significant;
    } else if (c.kind == kInternational) {
      if (nibbles.empty()) nibbles.push_back(0);
      nibbles.insert(nibbles.end(), significant, 0x02);
      nibbles.push_back(c.extra[0] & 0x0F);
      significant = 0;
    }
  }
  if (nibbles.empty()) {
    key.push_back(0x00);
    return;
  }
  nibbles.push_back(0);
  for (size_t i = 0; i < nibbles.size(); i += 2) {
    const uint8_t low = i + 1 < nibbles.size() ? nibbles[i + 1] : 0;
    key.push_back(static_cast<char>(nibbles[i] << 4 | low));
  }
}

}  // namespace

TextKeyOrder TextKeyOrderFor(int jet_version, uint32_t sort_order) {
  if (jet_version == 3) {
    if ((sort_order & 0xFFFF) == 1033 || sort_order == 0) return TextKeyOrder::kGeneral97;
  } else if ((sort_order & 0xFFFF) == 1033 || sort_order == 0) {
    const uint32_t version = sort_order >> 24;
    if (version == 0) return TextKeyOrder::kGeneralLegacy;
    if (version == 1) return TextKeyOrder::kGeneral;
  }
  return TextKeyOrder::kUnknown;
}

void AppendTextKey(TextKeyOrder order, std::string_view utf8, bool ascending, std::string& key) {
  if (order == TextKeyOrder::kUnknown) {
    Unkeyable("the file's sort order has no known codes for text keys");
  }
  const size_t start = key.size();
  const std::vector<char32_t> text = KeyCharacters(utf8);
  if (order == TextKeyOrder::kGeneral97) {
    AppendGeneral97(text, key);
    if (!ascending) {
      for (size_t i = start; i < key.size(); ++i) key[i] = static_cast<char>(~key[i]);
    }
    return;
  }
  AppendGeneral(Codes(order), text, key);
  key.push_back(0x00);
  if (!ascending) {
    // A descending key flips its end byte too and ends with a plain one.
    for (size_t i = start; i < key.size(); ++i) key[i] = static_cast<char>(~key[i]);
    key.push_back(0x00);
  }
}

}  // namespace tolvane::jet
