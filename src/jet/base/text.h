// Text as stored in pages, to and from UTF-8: Jet 4's UCS-2 (plain or in its compressed
// form, which starts FF FE and switches between one-byte and two-byte runs at each 00 byte)
// and Jet 3's code-page bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::jet {

// Appends the decoded text to `out`.
void AppendUcs2(const uint8_t* data, size_t size, std::string& out);
void AppendJet4Text(const uint8_t* data, size_t size, std::string& out);  // either form
// Code page 1252 (the default); other single-byte code pages are read as 1252 too.
void AppendCodePageText(const uint8_t* data, size_t size, uint16_t code_page, std::string& out);

void AppendUtf8(uint32_t code_point, std::string& out);
// The code point at `i` of UTF-8 text, moving `i` past it; invalid bytes stand for themselves.
uint32_t NextCodePoint(std::string_view utf8, size_t& i);
// Number of characters (code points).
size_t CharacterCount(std::string_view utf8);

// UTF-8 to the single-byte code page of Jet 3 text (1252; other code pages take ASCII
// only). Returns false, with the first character it cannot hold in `unmappable`, when the
// code page has no byte for a character.
bool ToCodePage(std::string_view utf8, uint16_t code_page, std::string& out, uint32_t& unmappable);

// UTF-8 to UCS-2 little-endian, as Jet 4 stores text.
std::string ToUcs2(std::string_view utf8);
// Text as a Jet 4 column stores it: with `compress` (the column's Unicode compression), the
// compressed form where it is smaller and takes at most `max_compressed` bytes, else UCS-2.
// Text with U+0000 or a character whose low byte is zero stays UCS-2: in the compressed
// form that zero byte would read as a switch.
std::string ToJet4Text(std::string_view utf8, bool compress, size_t max_compressed = SIZE_MAX);

// Access sorts and compares text and names without regard to case: letters of ASCII and
// Latin-1 count as their lower case.
uint32_t FoldCase(uint32_t code_point);
int CompareTextNoCase(std::string_view a, std::string_view b);

}  // namespace tolvane::jet
