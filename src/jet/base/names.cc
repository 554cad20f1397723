/*
 * Name rules built on the text functions: folding and comparing code point by code point, and
 * Access's validity check, which raises 3125.
 */
#include "jet/base/names.h"

#include "jet/base/error.h"
#include "jet/base/text.h"

namespace tolvane::jet {

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) AppendUtf8(FoldCase(NextCodePoint(name, i)), out);
  return out;
}

bool SameName(std::string_view a, std::string_view b) { return CompareTextNoCase(a, b) == 0; }

void CheckName(const std::string& name, std::string_view what) {
  // Length counts characters, not bytes. The byte test below only refuses ASCII, because every
  // byte of a multi-byte UTF-8 character is 0x80 or more.
  bool ok = !name.empty() && CharacterCount(name) <= 64 && name[0] != ' ';
  for (unsigned char c : name) {
    if (c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']') ok = false;
  }
  if (!ok) {
    throw Error(3125,
                "'" + name +
                    "' is not a valid name.  Make sure that it does not include "
                    "invalid characters or punctuation and that it is not too long.",
                "DAO.Database", std::string(what));
  }
}

}  // namespace tolvane::jet
