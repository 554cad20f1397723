/*
 * Parses one stored row and turns its columns into Values. Load reads the row's slot on a page and
 * records where things lie: the column count, the null mask at the row's end, and the
 * variable-column offsets. On Jet 3 it also applies the jump-table entries to those offsets.
 * StoredBytes uses that layout to find one field's bytes, and Decode turns those bytes into a
 * Value. Load must run before either of them, because both read the row pointer, the mask and the
 * offsets that Load fills in. Corrupt throws, naming the pager's path and the page number Load
 * stored.
 */
#include "jet/table/row_decoder.h"

#include <cstring>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/page/long_value.h"

namespace tolvane::jet {

RowDecoder::RowDecoder(const Pager& pager, const TableDef& table, uint16_t code_page)
    : pager_(pager), table_(table), code_page_(code_page), jet3_(pager.jet_version() == 3) {}

void RowDecoder::Corrupt(const std::string& what) const {
  ThrowCorrupt(pager_.path(), "row on page " + std::to_string(page_number_) + ": " + what);
}

void RowDecoder::Load(const Page& page, const RowSlot& slot) {
  page_number_ = page.number();
  size_ = slot.size();
  row_ = page.Bytes(slot.start, size_);
  const uint32_t count_size = jet3_ ? 1 : 2;
  if (size_ < count_size) Corrupt("empty row");
  // The column count is the row's first byte on Jet 3 and its first 16-bit word on Jet 4; it can
  // differ from the table's current column count.
  num_cols_ = jet3_ ? row_[0] : Get16(row_);
  // One mask bit per column, rounded up to whole bytes: 10 columns take 2 bytes.
  const uint32_t mask_size = (num_cols_ + 7u) / 8u;
  if (size_ < count_size + mask_size) Corrupt("null mask does not fit");
  mask_ = row_ + size_ - mask_size;
  var_count_ = 0;
  var_offsets_.clear();
  // Without variable columns this stays at the mask, so fixed data may run right up to it.
  var_table_start_ = size_ - mask_size;
  if (table_.var_cols() == 0) return;
  const uint32_t e = size_ - mask_size;  // end of the part before the mask
  if (jet3_) {
    if (e < 2) Corrupt("variable-column count does not fit");
    // Jet 3 keeps the variable-column count in the byte just before the mask, with the jump table
    // below it.
    var_count_ = row_[e - 1];
    // One jump entry for every full 256 bytes after the first byte: a 600-byte row gives (599)/256
    // = 2.
    uint32_t jumps = (size_ - 1) / 256;
    if (e < 1 + jumps + var_count_ + 1) Corrupt("variable-column table does not fit");
    // Offset 0 sits just below the jump table, and the later offsets run downwards from it; offset
    // var_count_, the end of the data, is the lowest.
    const uint32_t col_ptr = e - 1 - jumps - 1;
    // The last jump entry is only a placeholder when the offsets it would lift stay below 256.
    if ((col_ptr - var_count_) / 256 < jumps) --jumps;
    var_table_start_ = col_ptr - var_count_;
    uint32_t used = 0;
    var_offsets_.resize(var_count_ + 1);
    for (uint32_t i = 0; i <= var_count_; ++i) {
      while (used < jumps && row_[e - 2 - used] == i) ++used;
      var_offsets_[i] = row_[col_ptr - i] + used * 256;
    }
  } else {
    if (e < 4) Corrupt("variable-column count does not fit");
    // Jet 4 keeps a 16-bit count just before the mask, with 16-bit offsets below it.
    var_count_ = Get16(row_ + e - 2);
    if (e < 2 + 2 + 2 * (var_count_ + 1)) Corrupt("variable-column table does not fit");
    var_table_start_ = e - 2 - 2 * (var_count_ + 1);
    var_offsets_.resize(var_count_ + 1);
    for (uint32_t i = 0; i <= var_count_; ++i) {
      // Offset i lies at e-4-2i. With var_count_ 3 and e 100, the offsets sit at 96, 94, 92 and
      // 90, and the end-of-data offset at 90 becomes var_table_start_.
      const uint32_t at = e - 4 - 2 * i;
      var_offsets_[i] = Get16(row_ + at);
    }
  }
}

bool RowDecoder::NotNull(uint16_t col_num) const {
  // Columns beyond the row's own count, such as columns added after the row was written, read as
  // null.
  if (col_num >= num_cols_) return false;
  // Bit col%8 of byte col/8, lowest bit first.
  return (mask_[col_num / 8] >> (col_num % 8)) & 1;
}

bool RowDecoder::StoredBytes(size_t i, const uint8_t*& p, size_t& n) const {
  const Field& f = table_.fields()[i];
  // A Boolean has no bytes; its mask bit is its value.
  if (f.type == DataType::kBoolean || !NotNull(f.col_num)) return false;
  if (f.is_fixed()) {
    n = f.fixed_width();
    // Fixed offsets are counted from just after the column count (1 byte on Jet 3, 2 on Jet 4).
    const size_t at = (jet3_ ? 1 : 2) + size_t{f.fixed_offset};
    if (at + n > var_table_start_) Corrupt("fixed column '" + f.name + "' runs past the row");
    p = row_ + at;
    return true;
  }
  // A slot the row does not have reads as null.
  if (f.var_index >= var_count_) return false;
  const uint32_t start = var_offsets_[f.var_index];
  const uint32_t end = var_offsets_[f.var_index + 1];
  if (start > end || end > var_table_start_) {
    Corrupt("variable column '" + f.name + "' lies outside the row");
  }
  p = row_ + start;
  n = end - start;
  return true;
}

// Booleans never come out as Null: a clear mask bit means false. Every other type gets a typed
// Null when StoredBytes finds no bytes.
void RowDecoder::Decode(size_t i, Value& out) const {
  const Field& f = table_.fields()[i];
  if (f.type == DataType::kBoolean) {
    out.SetBoolean(NotNull(f.col_num));
    return;
  }
  const uint8_t* p;
  size_t n;
  if (!StoredBytes(i, p, n)) {
    out.SetNull(f.type);
    return;
  }
  switch (f.type) {
    case DataType::kByte:
      out.SetByte(p[0]);
      return;
    case DataType::kInteger:
      // The 16-bit word is reinterpreted as signed, so 0xFFFF reads as -1.
      out.SetInteger(static_cast<int16_t>(Get16(p)));
      return;
    case DataType::kLong:
      out.SetLong(static_cast<int32_t>(Get32(p)));
      return;
    case DataType::kCurrency: {
      int64_t v;
      // The 8 bytes are copied in host byte order, with no conversion.
      std::memcpy(&v, p, 8);
      out.SetCurrency(v);
      return;
    }
    case DataType::kSingle: {
      float v;
      std::memcpy(&v, p, 4);
      out.SetSingle(v);
      return;
    }
    case DataType::kDouble: {
      double v;
      std::memcpy(&v, p, 8);
      out.SetDouble(v);
      return;
    }
    case DataType::kDate: {
      double v;
      std::memcpy(&v, p, 8);
      out.SetDate(v);
      return;
    }
    case DataType::kGuid:
      if (n < 16) Corrupt("GUID shorter than 16 bytes");
      out.SetGuid(p);
      return;
    case DataType::kDecimal: {
      if (n < 17) Corrupt("Numeric shorter than 17 bytes");
      // A sign byte, then four 32-bit little-endian words, the most significant first.
      Decimal d;
      d.negative = (p[0] & 0x80) != 0;
      d.precision = f.precision;
      d.scale = f.scale;
      // The word at p+1 is not read: the 96-bit magnitude comes from the other three words, the
      // highest in `high` and the lower two together in `low`.
      d.high = Get32(p + 5);
      d.low = (uint64_t{Get32(p + 9)} << 32) | Get32(p + 13);
      out.SetDecimal(d);
      return;
    }
    case DataType::kBinary:
      out.SetBinary(p, n);
      return;
    case DataType::kText: {
      std::string& s = out.MutableBytes(DataType::kText);
      s.clear();
      // Jet 3 text is bytes in the table's code page; Jet 4 text goes through AppendJet4Text.
      if (jet3_)
        AppendCodePageText(p, n, code_page_, s);
      else
        AppendJet4Text(p, n, s);
      return;
    }
    case DataType::kMemo: {
      std::string& s = out.MutableBytes(DataType::kMemo);
      s.clear();
      std::string raw;
      // p holds the long-value descriptor, not the text; ReadLongValue gathers the body it points
      // to before the body is decoded as text.
      ReadLongValue(pager_, p, n, raw);
      if (jet3_)
        AppendCodePageText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), code_page_, s);
      else
        AppendJet4Text(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), s);
      return;
    }
    case DataType::kLongBinary: {
      std::string& s = out.MutableBytes(DataType::kLongBinary);
      s.clear();
      ReadLongValue(pager_, p, n, s);
      return;
    }
    // Booleans have already returned above; this case only covers the enum.
    case DataType::kBoolean:
      return;
  }
}

}  // namespace tolvane::jet
