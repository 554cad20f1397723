// Text in index keys: each character becomes its sort code in the column's sort order, so
// that plain byte comparison of keys gives Access's order (case and accents folded into
// the main codes, told apart by trailing codes). The codes come from generated tables
// (sort_codes.inc); docs/jet-format.md describes the form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/page/header.h"

namespace tolvane::jet {

enum class TextKeyOrder {
  kGeneralLegacy,  // Jet 4, sort order 1033 version 0
  kGeneral,        // Jet 4, sort order 1033 version 1 (Access 2010 and later)
  kGeneral97,      // Jet 3, sort order 1033 over code page 1252 bytes
  kUnknown,        // any other: text cannot be keyed
};

// The order of a file's text keys from its format and the sort order of its header (Jet 4:
// the 32-bit value, version in the top byte; Jet 3: the 16-bit value).
TextKeyOrder TextKeyOrderFor(int jet_version, uint32_t sort_order);
inline TextKeyOrder TextKeyOrderFor(const Header& header) {
  return TextKeyOrderFor(header.jet_version, header.sort_order);
}

// Appends the key bytes of `utf8` after a column's flag byte: trailing blanks and all
// past the 255th character do not count. 3251 for a character the order cannot key (a
// character outside the BMP; in Jet 3, one code page 1252 cannot hold), bad UTF-8 or an
// unknown order.
void AppendTextKey(TextKeyOrder order, std::string_view utf8, bool ascending, std::string& key);

}  // namespace tolvane::jet
