#include "jet/write/raw_definition.h"

#include <cstring>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/table/definition.h"

namespace tolvane::jet {

RawDefinition RawDefinition::Read(WriteSession& s, uint32_t tdef_page) {
  RawDefinition t;
  uint32_t p = tdef_page;
  while (p != 0) {
    if (t.pages.size() > 64) ThrowCorrupt(s.pager().path(), "table definition chain loops");
    std::vector<uint8_t> page = s.CopyPage(p);
    if (page[0] != 0x02) ThrowCorrupt(s.pager().path(), "not a table definition page");
    t.pages.push_back(p);
    t.bytes.insert(t.bytes.end(), page.begin() + (t.pages.size() == 1 ? 0 : 8), page.end());
    p = Get32(page.data() + 4);
  }
  const auto& b = t.bytes;
  auto need = [&](size_t end) {
    if (end > b.size()) ThrowCorrupt(s.pager().path(), "table definition shorter than its sections");
  };
  t.jet_version = s.pager().jet_version();
  const bool jet3 = t.jet_version == 3;
  const DefinitionLayout& L = DefinitionLayout::For(t.jet_version);
  need(L.sections);
  const uint32_t len = Get32(b.data() + 8);
  need(len);
  t.bytes.resize(len);
  const uint16_t num_cols = Get16(b.data() + L.num_cols);
  const uint32_t logical = Get32(b.data() + L.num_idx), physical = Get32(b.data() + L.num_real_idx);
  size_t at = L.sections + L.real_idx_size * physical;
  t.columns = at;
  at += L.column_size * num_cols;
  t.names = at;
  const size_t length_size = jet3 ? 1 : 2;
  auto name_length = [&](size_t at) -> size_t {
    need(at + length_size);
    return jet3 ? b[at] : Get16(b.data() + at);
  };
  for (uint16_t i = 0; i < num_cols; ++i) {
    const size_t n = name_length(at);
    need(at + length_size + n);
    t.name_offsets.push_back(at);
    t.column_names.emplace_back();
    if (jet3) AppendCodePageText(b.data() + at + 1, n, s.header().code_page, t.column_names.back());
    else AppendJet4Text(b.data() + at + 2, n, t.column_names.back());
    at += length_size + n;
  }
  at += L.physical_size * physical + L.logical_size * logical;
  for (uint32_t i = 0; i < logical; ++i) at += length_size + name_length(at);
  t.lv_maps = at;
  while (at + 2 <= len && Get16(b.data() + at) != 0xFFFF) {
    need(at + 10);
    t.long_value_maps.push_back({Get16(b.data() + at), RowPointer::FromU32(Get32(b.data() + at + 2)),
                                 RowPointer::FromU32(Get32(b.data() + at + 6))});
    at += 10;
  }
  return t;
}

void RawDefinition::Write(WriteSession& s) {
  const uint32_t ps = s.page_size();
  Put32(bytes.data() + 8, static_cast<uint32_t>(bytes.size()));
  // First page holds bytes [0, ps); each continuation ps - 8 more after its own header.
  size_t needed = 1;
  if (bytes.size() > ps) needed += (bytes.size() - ps + (ps - 8) - 1) / (ps - 8);
  while (pages.size() < needed) {
    std::vector<uint8_t> blank(ps, 0);
    blank[0] = 0x02;
    blank[1] = 0x01;
    pages.push_back(s.AppendPage(blank.data()));
  }
  while (pages.size() > needed) {
    s.FreePage(pages.back());
    pages.pop_back();
  }
  size_t from = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::vector<uint8_t> page(ps, 0);
    size_t head = i == 0 ? 0 : 8;
    size_t n = std::min<size_t>(ps - head, bytes.size() - from);
    std::memcpy(page.data() + head, bytes.data() + from, n);
    from += n;
    page[0] = 0x02;
    page[1] = 0x01;
    // Jet 4 records the room left on the definition's last page; Jet 3 has "VC" there.
    if (jet_version == 3) {
      page[2] = 'V';
      page[3] = 'C';
    } else {
      Put16(page.data() + 2, i + 1 == pages.size() ? static_cast<uint16_t>(ps - head - n - (i == 0 ? 8 : 0)) : 0);
    }
    Put32(page.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
    s.WritePage(pages[i], page.data());
  }
}

}  // namespace tolvane::jet
