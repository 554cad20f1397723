/*
 * Parses the property blobs of catalog rows into named blocks of properties, and renames a block
 * in place. Reader checks bounds and decodes names: code page 1252 for Jet 3, Jet 4 text
 * otherwise. ParseProperties walks the length-prefixed records and gathers names from 0x80
 * records, which later entries refer to by index. Any length that overruns the blob or its record
 * makes the whole result empty.
 */
#include "jet/table/properties.h"

#include "jet/base/bytes.h"
#include "jet/base/names.h"
#include "jet/base/text.h"

namespace tolvane::jet {
namespace {

class Reader {
 public:
  Reader(std::string_view b, int jet) : b_(b), jet_(jet) {}
  // Checks at first, so that at + n cannot wrap around.
  bool Has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  // No bounds check of its own: callers test Has first.
  uint16_t U16(size_t at) const { return Get16(b_.data() + at); }
  uint32_t U32(size_t at) const { return Get32(b_.data() + at); }
  std::string Text(size_t at, size_t n) const {
    std::string out;
    const auto* p = reinterpret_cast<const uint8_t*>(b_.data() + at);
    if (jet_ == 3)
      AppendCodePageText(p, n, 1252, out);
    else
      AppendJet4Text(p, n, out);
    return out;
  }
  std::string_view Bytes(size_t at, size_t n) const { return b_.substr(at, n); }

 private:
  std::string_view b_;
  int jet_;
};

}  // namespace

const Property* PropertyBlock::Find(std::string_view wanted) const {
  for (const auto& p : properties) {
    if (SameName(p.name, wanted)) return &p;
  }
  return nullptr;
}

std::vector<PropertyBlock> ParseProperties(std::string_view blob, int jet) {
  std::vector<PropertyBlock> blocks;
  if (blob.size() < 4 ||
      (blob.substr(0, 4) != std::string_view("MR2\0", 4) && blob.substr(0, 4) != std::string_view("KKD\0", 4))) {
    return blocks;
  }
  const Reader r(blob, jet);
  std::vector<std::string> names;
  size_t pos = 4;
  while (r.Has(pos, 6)) {
    const uint32_t length = r.U32(pos);
    const uint16_t type = r.U16(pos + 4);
    // The length counts its own 6-byte header; a length below 6 would never move pos forward.
    if (length < 6 || !r.Has(pos, length)) return {};
    const size_t end = pos + length;
    size_t at = pos + 6;
    // Names are numbered in order across all 0x80 records, so a block can only use names listed
    // before it.
    if (type == 0x80) {
      while (at + 2 <= end) {
        const uint16_t n = r.U16(at);
        if (at + 2 + n > end) return {};
        names.push_back(r.Text(at + 2, n));
        at += 2 + n;
      }
    } else if (type == 0x00 || type == 0x01) {
      // A block: u32 its length, u16 name length, the name, then the entries.
      if (at + 6 > end) return {};
      // The block's own u32 length at `at` is not read. The name length is at at + 4 and the name
      // at at + 6, which is pos + 12, as the rename code expects.
      const uint16_t name_length = r.U16(at + 4);
      if (at + 6 + name_length > end) return {};
      PropertyBlock block;
      block.name = r.Text(at + 6, name_length);
      at += 6 + name_length;
      // Entry layout: u16 length, u8 flags at +2, u8 type at +3, u16 name index at +4, u16 size at
      // +6, value at +8. For example, an entry of 12 bytes may hold up to 4 bytes of value.
      while (at + 8 <= end) {
        const uint16_t entry = r.U16(at);
        const uint16_t index = r.U16(at + 4);
        const uint16_t size = r.U16(at + 6);
        if (entry < 8 || at + entry > end || 8u + size > entry || index >= names.size()) return {};
        block.properties.push_back(
            {names[index], static_cast<uint8_t>(blob[at + 3]), std::string(r.Bytes(at + 8, size))});
        at += entry;
      }
      blocks.push_back(std::move(block));
    }
    // Records of any other type are skipped whole.
    pos = end;
  }
  return blocks;
}

// The signature must match the given version exactly. For Jet 3, a name that does not convert to
// code page 1252 returns false and leaves the blob unchanged.
bool RenameInPropertyBlob(std::string& blob, const std::string& old_name, const std::string& new_name, int jet) {
  if (blob.size() < 4 || blob.compare(0, 4, std::string(jet == 3 ? "KKD\0" : "MR2\0", 4)) != 0) {
    return false;
  }
  std::string replacement = ToUcs2(new_name);
  uint32_t unmappable = 0;
  if (jet == 3 && !ToCodePage(new_name, 1252, replacement, unmappable)) return false;
  bool changed = false;
  size_t pos = 4;
  while (pos + 6 <= blob.size()) {
    const uint32_t len = Get32(blob.data() + pos);
    const uint16_t type = Get16(blob.data() + pos + 4);
    if (len < 6 || pos + len > blob.size()) return false;
    // The record layout is u32 length, u16 type, u32 inner block length at +6, u16 name length at
    // +10, and the name at +12.
    if (type != 0x80 && len >= 12) {
      const uint16_t name_len = Get16(blob.data() + pos + 10);
      if (12 + size_t{name_len} > len) return false;
      // Read through a view of the blob as it now is: a rename before may have moved it.
      if (SameName(Reader(blob, jet).Text(pos + 12, name_len), old_name)) {
        // Jet 4 example: "Qty" (6 bytes) renamed to "Amount" (12 bytes) gives delta +6. The record
        // length and the inner length both grow by 6, and pos skips the record's new length, so
        // later records stay aligned. Every block whose name matches is renamed.
        const int64_t delta = static_cast<int64_t>(replacement.size()) - name_len;
        blob.replace(pos + 12, name_len, replacement);
        Put32(blob.data() + pos, static_cast<uint32_t>(len + delta));
        Put32(blob.data() + pos + 6, static_cast<uint32_t>(Get32(blob.data() + pos + 6) + delta));
        Put16(blob.data() + pos + 10, static_cast<uint16_t>(replacement.size()));
        changed = true;
        pos += static_cast<size_t>(len + delta);
        continue;
      }
    }
    pos += len;
  }
  return changed;
}

}  // namespace tolvane::jet
