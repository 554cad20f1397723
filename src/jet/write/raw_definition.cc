/*
 * Holds one table definition as a byte vector gathered from its TDEF page chain, with the offsets
 * of its sections so schema changes can splice entries in or out. Read trims the bytes to the
 * recorded length and calls Reparse. Reparse walks the sections in order: real-index entries,
 * columns, column names, physical and logical index entries, index names, then the long-value map
 * list. The offsets are only as current as the last Reparse. Write stores the new length, grows or
 * shrinks the page chain to fit, and rewrites every page.
 */
#include "jet/write/raw_definition.h"

#include <cstring>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/table/definition.h"
#include "jet/table/row_encoder.h"

namespace tolvane::jet {

RawDefinition RawDefinition::Read(WriteSession& s, uint32_t tdef_page) {
  RawDefinition t;
  t.bytes = ReadDefinitionBlock(s.pager(), tdef_page, "", t.pages);
  t.jet_version = s.pager().jet_version();
  t.code_page = DefinitionNameCodePage(s.header());
  const TableDefFormat& F = TableDefFormat::For(t.jet_version);
  // Refused when the bytes cannot hold the fixed part or when the recorded length runs past what
  // was read. The resize then drops the unused tail of the last page.
  if (t.bytes.size() < F.sections || Get32(t.bytes.data() + F.length) > t.bytes.size()) {
    ThrowCorrupt(s.pager().path(), "table definition shorter than its sections");
  }
  t.bytes.resize(Get32(t.bytes.data() + F.length));
  t.Reparse(s.pager().path());
  return t;
}

uint16_t RawDefinition::column_count() const { return Get16(bytes.data() + TableDefFormat::For(jet_version).num_cols); }
uint32_t RawDefinition::logical_count() const { return Get32(bytes.data() + TableDefFormat::For(jet_version).num_idx); }
uint32_t RawDefinition::physical_count() const {
  return Get32(bytes.data() + TableDefFormat::For(jet_version).num_real_idx);
}

void RawDefinition::Reparse(const std::string& path) {
  const auto& b = bytes;
  const size_t len = b.size();
  auto need = [&](size_t end) {
    if (end > len) ThrowCorrupt(path, "table definition shorter than its sections");
  };
  const TableDefFormat& F = TableDefFormat::For(jet_version);
  need(F.sections);
  const uint16_t num_cols = column_count();
  const uint32_t num_logical = logical_count(), num_physical = physical_count();
  name_offsets.clear();
  column_names.clear();
  index_name_offsets.clear();
  logical_names.clear();
  long_value_maps.clear();
  // For example, with 2 physical indexes and 3 columns, columns = sections + 2 × real_index.size
  // and names = columns + 3 × column.size.
  size_t at = F.sections + F.real_index.size * num_physical;
  columns = at;
  at += F.column.size * num_cols;
  names = at;
  const size_t head = F.name_length_size;
  auto name = [&](std::vector<size_t>& offsets, std::vector<std::string>& decoded) {
    need(at + head);
    // The length prefix and the whole name are checked against the buffer before decoding; the
    // offset recorded is that of the prefix.
    const size_t n = head == 1 ? b[at] : Get16(b.data() + at);
    need(at + head + n);
    offsets.push_back(at);
    DecodeDefinitionName(b.data(), len, at, F, code_page, decoded.emplace_back());
    at += head + n;
  };
  for (uint16_t i = 0; i < num_cols; ++i) name(name_offsets, column_names);
  physical = at;
  at += F.physical.size * num_physical;
  logical = at;
  at += F.logical.size * num_logical;
  index_names = at;
  for (uint32_t i = 0; i < num_logical; ++i) name(index_name_offsets, logical_names);
  lv_maps = at;
  using M = TableDefFormat::LongValueMap;
  // The list ends at a kListEnd column number or when fewer than two bytes remain, and each entry
  // must fit whole.
  while (at + 2 <= len && Get16(b.data() + at + M::col_num) != TableDefFormat::kListEnd) {
    need(at + M::size);
    long_value_maps.push_back({Get16(b.data() + at + M::col_num), RowPointer::FromU32(Get32(b.data() + at + M::owned)),
                               RowPointer::FromU32(Get32(b.data() + at + M::free))});
    at += M::size;
  }
}

std::vector<uint8_t> RawDefinition::NameEntry(const std::string& name) const {
  const std::string n = StoredText(jet_version, code_page, name, name);
  std::vector<uint8_t> entry;
  // Uses the same prefix width that Reparse reads.
  if (TableDefFormat::For(jet_version).name_length_size == 1) {
    entry.push_back(static_cast<uint8_t>(n.size()));
  } else {
    entry.resize(2);
    Put16(entry.data(), static_cast<uint16_t>(n.size()));
  }
  entry.insert(entry.end(), n.begin(), n.end());
  return entry;
}

void RawDefinition::Insert(size_t at, const std::vector<uint8_t>& entry) {
  bytes.insert(bytes.begin() + at, entry.begin(), entry.end());
}

void RawDefinition::Erase(size_t at, size_t n) { bytes.erase(bytes.begin() + at, bytes.begin() + at + n); }

void RawDefinition::Write(WriteSession& s) {
  const uint32_t ps = s.page_size();
  Put32(bytes.data() + TableDefFormat::For(jet_version).length, static_cast<uint32_t>(bytes.size()));
  // First page holds bytes [0, ps); each continuation ps - 8 more after its own header.
  constexpr size_t kHead = TableDefFormat::continuation_data;
  size_t needed = 1;
  // For example, with ps 4096 and 9000 bytes: 4904 bytes remain after the first page, and at 4088
  // per continuation that needs 2 more, so needed is 3.
  if (bytes.size() > ps) needed += (bytes.size() - ps + (ps - kHead) - 1) / (ps - kHead);
  while (pages.size() < needed) {
    std::vector<uint8_t> blank(ps, 0);
    StartPage(blank.data(), PageType::kTableDef);
    pages.push_back(s.AppendPage(blank.data()));
  }
  while (pages.size() > needed) {
    // Surplus pages are freed from the end of the chain, so the first page, the table's TDEF
    // number, is kept.
    s.FreePage(pages.back());
    pages.pop_back();
  }
  size_t from = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::vector<uint8_t> page(ps, 0);
    size_t head = i == 0 ? 0 : kHead;
    size_t n = std::min<size_t>(ps - head, bytes.size() - from);
    std::memcpy(page.data() + head, bytes.data() + from, n);
    from += n;
    StartPage(page.data(), PageType::kTableDef);
    // Jet 4 records the room left on the definition's last page; Jet 3 has "VC" there.
    if (jet_version == 3) {
      page[PageHeaderFormat::free_space] = 'V';
      page[PageHeaderFormat::free_space + 1] = 'C';
    } else {
      Put16(page.data() + PageHeaderFormat::free_space,
            i + 1 == pages.size() ? static_cast<uint16_t>(ps - head - n - (i == 0 ? kHead : 0)) : 0);
    }
    // Each page links to the next, and 0 ends the chain.
    Put32(page.data() + TableDefFormat::next_page, i + 1 < pages.size() ? pages[i + 1] : 0);
    s.WritePage(pages[i], page.data());
  }
}

}  // namespace tolvane::jet
