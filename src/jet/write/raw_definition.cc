#include "jet/write/raw_definition.h"

#include <cstring>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

RawDefinition RawDefinition::Read(WriteSession& s, uint32_t tdef_page) {
  RawDefinition t;
  t.bytes = ReadDefinitionBlock(s.pager(), tdef_page, "", t.pages);
  const auto& b = t.bytes;
  auto need = [&](size_t end) {
    if (end > b.size()) ThrowCorrupt(s.pager().path(), "table definition shorter than its sections");
  };
  t.jet_version = s.pager().jet_version();
  const TableDefFormat& F = TableDefFormat::For(t.jet_version);
  need(F.sections);
  const uint32_t len = Get32(b.data() + F.length);
  need(len);
  t.bytes.resize(len);
  const uint16_t num_cols = Get16(b.data() + F.num_cols);
  const uint32_t logical = Get32(b.data() + F.num_idx), physical = Get32(b.data() + F.num_real_idx);
  size_t at = F.sections + F.real_index.size * physical;
  t.columns = at;
  at += F.column.size * num_cols;
  t.names = at;
  const uint16_t code_page = DefinitionNameCodePage(s.header());
  const size_t head = F.name_length_size;
  auto name_length = [&]() -> size_t {
    need(at + head);
    return head == 1 ? b[at] : Get16(b.data() + at);
  };
  for (uint16_t i = 0; i < num_cols; ++i) {
    const size_t n = name_length();
    need(at + head + n);
    t.name_offsets.push_back(at);
    DecodeDefinitionName(b.data(), len, at, F, code_page, t.column_names.emplace_back());
    at += head + n;
  }
  at += F.physical.size * physical + F.logical.size * logical;
  for (uint32_t i = 0; i < logical; ++i) at += head + name_length();
  t.lv_maps = at;
  using M = TableDefFormat::LongValueMap;
  while (at + 2 <= len && Get16(b.data() + at + M::col_num) != TableDefFormat::kListEnd) {
    need(at + M::size);
    t.long_value_maps.push_back({Get16(b.data() + at + M::col_num),
                                 RowPointer::FromU32(Get32(b.data() + at + M::owned)),
                                 RowPointer::FromU32(Get32(b.data() + at + M::free))});
    at += M::size;
  }
  return t;
}

void RawDefinition::Write(WriteSession& s) {
  const uint32_t ps = s.page_size();
  Put32(bytes.data() + TableDefFormat::For(jet_version).length, static_cast<uint32_t>(bytes.size()));
  // First page holds bytes [0, ps); each continuation ps - 8 more after its own header.
  constexpr size_t kHead = TableDefFormat::continuation_data;
  size_t needed = 1;
  if (bytes.size() > ps) needed += (bytes.size() - ps + (ps - kHead) - 1) / (ps - kHead);
  while (pages.size() < needed) {
    std::vector<uint8_t> blank(ps, 0);
    StartPage(blank.data(), PageType::kTableDef);
    pages.push_back(s.AppendPage(blank.data()));
  }
  while (pages.size() > needed) {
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
    Put32(page.data() + TableDefFormat::next_page, i + 1 < pages.size() ? pages[i + 1] : 0);
    s.WritePage(pages[i], page.data());
  }
}

}  // namespace tolvane::jet
