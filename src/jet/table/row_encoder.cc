#include "jet/table/row_encoder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/text.h"

namespace tolvane::jet {
namespace {

[[noreturn]] void ConversionError(const Field& f, const std::string& why) {
  throw Error(3421, "Data type conversion error.", "DAO.Field", f.name + ": " + why);
}

bool ParseDouble(std::string_view text, double& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

double NumberOf(const Field& f, const Value& v) {
  if (v.is_text()) {
    double d;
    if (!ParseDouble(v.text(), d)) ConversionError(f, "'" + v.text() + "' is not a number");
    return d;
  }
  if (v.type() == DataType::kDecimal) return v.decimal().ToDouble();
  if (v.is_number() || v.type() == DataType::kBoolean || v.type() == DataType::kDate ||
      v.type() == DataType::kCurrency) {
    return v.AsDouble();
  }
  ConversionError(f, std::string("a ") + DataTypeName(v.type()) + " value");
}

int64_t WholeNumber(const Field& f, const Value& v, int64_t lo, int64_t hi) {
  double d = std::nearbyint(NumberOf(f, v));  // DAO rounds half to even
  if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) {
    ConversionError(f, "value out of range");
  }
  return static_cast<int64_t>(d);
}

}  // namespace

Value CoerceToField(const Field& f, const Value& v) {
  Value out;
  if (v.is_null()) {
    if (f.type == DataType::kBoolean) out.SetBoolean(false); else out.SetNull(f.type);
    return out;
  }
  switch (f.type) {
    case DataType::kBoolean:
      if (v.type() == DataType::kBoolean) { out.SetBoolean(v.boolean()); break; }
      if (v.is_text()) {
        std::string w;
        for (char c : v.text()) w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (w == "true" || w == "yes" || w == "on") { out.SetBoolean(true); break; }
        if (w == "false" || w == "no" || w == "off") { out.SetBoolean(false); break; }
      }
      out.SetBoolean(NumberOf(f, v) != 0);
      break;
    case DataType::kByte: out.SetByte(static_cast<uint8_t>(WholeNumber(f, v, 0, 255))); break;
    case DataType::kInteger: out.SetInteger(static_cast<int16_t>(WholeNumber(f, v, -32768, 32767))); break;
    case DataType::kLong:
      out.SetLong(static_cast<int32_t>(WholeNumber(f, v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max())));
      break;
    case DataType::kCurrency: {
      if (v.type() == DataType::kCurrency) { out.SetCurrency(v.currency()); break; }
      int64_t exact;
      if (v.is_text() && ParseCurrency(v.text(), exact)) { out.SetCurrency(exact); break; }
      double d = std::nearbyint(NumberOf(f, v) * 10000.0);
      if (!(std::fabs(d) < 9.2e18)) ConversionError(f, "value out of range");
      out.SetCurrency(static_cast<int64_t>(d));
      break;
    }
    case DataType::kSingle: {
      double d = NumberOf(f, v);
      // Out of range only where rounding to a Single would overflow: 3.4028235e38, the
      // shortest text of the largest Single, lies just above it and must still be taken.
      constexpr double kSingleOverflow = 0x1.ffffffp127;  // largest Single plus half a step
      if (std::isfinite(d) && std::fabs(d) >= kSingleOverflow) ConversionError(f, "value out of range");
      out.SetSingle(static_cast<float>(d));
      break;
    }
    case DataType::kDouble: out.SetDouble(NumberOf(f, v)); break;
    case DataType::kDate: {
      double d;
      if (v.type() == DataType::kDate) d = v.date();
      else if (v.is_text()) { if (!ParseDate(v.text(), d) && !ParseDouble(v.text(), d)) ConversionError(f, "'" + v.text() + "' is not a date"); }
      else d = NumberOf(f, v);
      out.SetDate(d);
      break;
    }
    case DataType::kText:
    case DataType::kMemo: {
      std::string text = v.is_text() ? v.text() : v.ToText();
      if (f.type == DataType::kText && f.size > 0 && CharacterCount(text) > static_cast<size_t>(f.size)) {
        throw Error(3163, "The field is too small to accept the amount of data you attempted to add.  Try inserting or pasting less data.",
                    "DAO.Field", f.name);
      }
      out.SetText(text, f.type);
      break;
    }
    case DataType::kBinary:
    case DataType::kLongBinary: {
      std::string_view b = v.is_text() ? std::string_view(v.text()) : v.bytes();
      if (f.type == DataType::kBinary && f.length > 0 && b.size() > f.length) {
        throw Error(3163, "The field is too small to accept the amount of data you attempted to add.  Try inserting or pasting less data.",
                    "DAO.Field", f.name);
      }
      out.SetBinary(reinterpret_cast<const uint8_t*>(b.data()), b.size(), f.type);
      break;
    }
    case DataType::kGuid: {
      if (v.type() == DataType::kGuid) { out = v; break; }
      uint8_t g[16];
      if (!v.is_text() || !ParseGuid(v.text(), g)) ConversionError(f, "not a GUID");
      out.SetGuid(g);
      break;
    }
    case DataType::kDecimal: {
      if (v.type() == DataType::kDecimal) { out = v; break; }
      double d = std::nearbyint(NumberOf(f, v) * std::pow(10.0, f.scale));
      if (!(std::fabs(d) < 1.8e19)) ConversionError(f, "value out of range");
      Decimal dec;
      dec.negative = d < 0;
      dec.precision = f.precision;
      dec.scale = f.scale;
      dec.low = static_cast<uint64_t>(std::fabs(d));
      out.SetDecimal(dec);
      break;
    }
  }
  return out;
}

std::string StoredText(int jet_version, uint16_t code_page, std::string_view text,
                       const std::string& what) {
  if (jet_version != 3) return ToUcs2(text);
  if (code_page == 0x04E4 || code_page == 0) code_page = 1252;
  std::string out;
  uint32_t bad = 0;
  if (!ToCodePage(text, code_page, out, bad)) {
    std::string ch;
    AppendUtf8(bad, ch);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(bad));
    throw Error(3421, "Data type conversion error. The character '" + ch + "' (" + hex +
                          ") cannot be stored in code page " + std::to_string(code_page) + ".",
                "DAO.Field", what);
  }
  return out;
}

namespace {

std::string FieldText(const TableDef& t, const Field& f, const std::string& text) {
  return StoredText(t.jet_version(), f.code_page, text, f.name);
}

// The end of a Jet 3 row after its data (`body`, padding included): the variable offsets
// as single bytes, the end-of-data offset lowest, with a jump table that lifts an offset
// by 256 for every entry at or below its slot. The table has (row size - 1) / 256
// entries; one whose boundary no offset reaches holds 0xFF, which readers never match.
std::string Jet3Tail(size_t body, const std::vector<uint32_t>& offsets, uint16_t var_slots,
                     const std::vector<uint8_t>& mask) {
  size_t jumps = 0;
  for (;;) {
    const size_t size = body + offsets.size() + jumps + 1 + mask.size();
    const size_t need = (size - 1) / 256;
    if (need == jumps) break;
    jumps = need;
  }
  std::string tail;
  for (size_t i = offsets.size(); i-- > 0;) tail.push_back(static_cast<char>(offsets[i] & 0xFF));
  for (size_t j = jumps; j-- > 0;) {
    uint8_t entry = 0xFF;
    for (size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] >= 256 * (j + 1)) { entry = static_cast<uint8_t>(i); break; }
    }
    tail.push_back(static_cast<char>(entry));
  }
  tail.push_back(static_cast<char>(var_slots));
  tail.append(reinterpret_cast<const char*>(mask.data()), mask.size());
  return tail;
}

void RowShape(const TableDef& t, size_t& fixed_end, uint16_t& var_slots) {
  fixed_end = 0;
  var_slots = t.var_cols();
  for (const Field& f : t.fields()) {
    if (f.is_fixed()) fixed_end = std::max(fixed_end, size_t{f.fixed_offset} + f.fixed_width());
    else var_slots = std::max<uint16_t>(var_slots, f.var_index + 1);
  }
}
}  // namespace

std::string PadRow(const TableDef& t, const std::string& row, size_t size) {
  if (row.size() >= size) return row;
  size_t fixed_end;
  uint16_t var_slots;
  RowShape(t, fixed_end, var_slots);
  const size_t mask = (t.max_cols() + 7) / 8;
  if (t.jet_version() == 3 && var_slots > 0) {
    // The jump table follows the row's size: read the offsets back and lay the end out
    // again behind the padding.
    const size_t jumps = (row.size() - 1) / 256;
    const size_t table = row.size() - mask - 1 - jumps - (var_slots + 1);
    std::vector<uint32_t> offsets(var_slots + 1);
    size_t used = 0;
    for (size_t i = 0; i <= var_slots; ++i) {
      while (used < jumps && static_cast<uint8_t>(row[row.size() - mask - 2 - used]) == i) ++used;
      offsets[i] = static_cast<uint8_t>(row[table + var_slots - i]) + 256 * used;
    }
    std::vector<uint8_t> bits(row.end() - mask, row.end());
    std::string body = row.substr(0, table);
    const size_t end = (var_slots + 1) + (size - 1) / 256 + 1 + mask;
    if (size < table + end) return row;  // a bigger jump table leaves no room: keep as is
    body.resize(size - end, '\0');
    return body + Jet3Tail(body.size(), offsets, var_slots, bits);
  }
  size_t tail = mask + (var_slots > 0 ? 2 + 2 * var_slots + 2 : 0);
  std::string out = row;
  out.insert(row.size() - tail, size - row.size(), '\0');
  return out;
}

std::string EncodeRow(const TableDef& t, const std::vector<Value>& values, LongValueStore& lv) {
  const auto& fields = t.fields();
  const uint16_t cols = t.max_cols();
  size_t fixed_end;
  uint16_t var_slots;
  RowShape(t, fixed_end, var_slots);
  const bool jet3 = t.jet_version() == 3;
  const size_t head = jet3 ? 1 : 2;  // the column count
  std::string row(head + fixed_end, '\0');
  if (jet3) row[0] = static_cast<char>(cols); else Put16(row.data(), cols);
  std::vector<uint8_t> mask((cols + 7) / 8, 0);
  std::vector<uint32_t> var_start(var_slots, 0), var_end(var_slots, 0);
  std::vector<bool> var_set(var_slots, false);
  auto mark = [&](uint16_t col) { mask[col / 8] |= static_cast<uint8_t>(1u << (col % 8)); };

  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    const Value& v = values[i];
    if (f.type == DataType::kBoolean) {
      if (!v.is_null() && v.boolean()) mark(f.col_num);
      continue;
    }
    if (v.is_null()) continue;
    mark(f.col_num);
    if (f.is_fixed()) {
      char* p = row.data() + head + f.fixed_offset;
      switch (f.type) {
        case DataType::kByte: p[0] = static_cast<char>(v.byte()); break;
        case DataType::kInteger: { int16_t n = v.integer(); std::memcpy(p, &n, 2); break; }
        case DataType::kLong: { int32_t n = v.long_value(); std::memcpy(p, &n, 4); break; }
        case DataType::kCurrency: { int64_t n = v.currency(); std::memcpy(p, &n, 8); break; }
        case DataType::kSingle: { float n = v.single(); std::memcpy(p, &n, 4); break; }
        case DataType::kDouble: { double n = v.double_value(); std::memcpy(p, &n, 8); break; }
        case DataType::kDate: { double n = v.date(); std::memcpy(p, &n, 8); break; }
        case DataType::kGuid: std::memcpy(p, v.bytes().data(), 16); break;
        case DataType::kDecimal: {
          const Decimal& d = v.decimal();
          p[0] = d.negative ? static_cast<char>(0x80) : 0;
          uint32_t words[4] = {0, d.high, static_cast<uint32_t>(d.low >> 32), static_cast<uint32_t>(d.low)};
          std::memcpy(p + 1, &words[0], 4);
          std::memcpy(p + 5, &words[1], 4);
          std::memcpy(p + 9, &words[2], 4);
          std::memcpy(p + 13, &words[3], 4);
          break;
        }
        case DataType::kText: {  // fixed-length text: blank-padded
          std::string s = FieldText(t, f, v.text());
          if (jet3) {
            for (size_t k = 0; k < f.length; ++k) p[k] = k < s.size() ? s[k] : ' ';
            break;
          }
          for (size_t k = 0; k < f.length; k += 2) {
            p[k] = k < s.size() ? s[k] : ' ';
            if (k + 1 < f.length) p[k + 1] = k + 1 < s.size() ? s[k + 1] : 0;
          }
          break;
        }
        default: {
          std::string_view b = v.bytes();
          std::memcpy(p, b.data(), std::min<size_t>(b.size(), f.length));
        }
      }
      continue;
    }
    std::string data;
    switch (f.type) {
      case DataType::kText:
        data = jet3 ? FieldText(t, f, v.text()) : ToJet4Text(v.text(), f.compressed_unicode());
        break;
      case DataType::kBinary: data.assign(v.bytes()); break;
      case DataType::kMemo:
      case DataType::kLongBinary: {
        // Access compresses a memo only when that takes at most 4096 bytes.
        std::string body = f.type != DataType::kMemo ? std::string(v.bytes())
                           : jet3                    ? FieldText(t, f, v.text())
                                                     : ToJet4Text(v.text(), f.compressed_unicode(), 4096);
        if (body.size() > 0x3FFFFF) ConversionError(f, "long value too long");
        const uint32_t len = static_cast<uint32_t>(body.size());
        if (body.size() <= 64) {
          Append32(data, len | LongValueFormat::kInline);
          Append32(data, 0);
          Append32(data, 0);
          data += body;
        } else if (body.size() <= lv.MaxLongValueRow()) {
          RowPointer at = lv.AddLongValueRow(i, body);
          Append32(data, len | LongValueFormat::kOneRow);
          Append32(data, at.ToU32());
          Append32(data, 0);
        } else {
          // A chain: each row starts with the pointer to the next; written from the end so
          // each row knows its successor.
          const size_t chunk = lv.MaxLongValueRow() - LongValueFormat::chain_data;
          size_t pieces = (body.size() + chunk - 1) / chunk;
          uint32_t next = 0;
          for (size_t k = pieces; k-- > 0;) {
            std::string piece;
            Append32(piece, next);
            piece.append(body, k * chunk, std::min(chunk, body.size() - k * chunk));
            RowPointer at = lv.AddLongValueRow(i, piece);
            next = at.ToU32();
          }
          Append32(data, len);
          Append32(data, next);
          Append32(data, 0);
        }
        break;
      }
      default: ConversionError(f, "variable column of unexpected type");
    }
    var_start[f.var_index] = static_cast<uint32_t>(row.size());
    row += data;
    var_end[f.var_index] = static_cast<uint32_t>(row.size());
    var_set[f.var_index] = true;
  }

  if (var_slots > 0) {
    // Offsets must rise slot by slot: a null or unused slot gets the offset of the next
    // data, so it reads as empty.
    std::vector<uint32_t> offsets(var_slots + 1);
    // Slots were filled in field order; rebuild contiguous offsets in slot order.
    std::string fixed_part = row.substr(0, head + fixed_end);
    std::string rebuilt = fixed_part;
    for (uint16_t s = 0; s < var_slots; ++s) {
      offsets[s] = static_cast<uint32_t>(rebuilt.size());
      if (var_set[s]) rebuilt.append(row, var_start[s], var_end[s] - var_start[s]);
    }
    offsets[var_slots] = static_cast<uint32_t>(rebuilt.size());
    row.swap(rebuilt);
    if (jet3) {
      row += Jet3Tail(row.size(), offsets, var_slots, mask);
      mask.clear();
    } else {
    std::string end(2 + 2 * var_slots + 2, '\0');
    Put16(end.data(), static_cast<uint16_t>(offsets[var_slots]));
    for (uint16_t s = 0; s < var_slots; ++s) {
      Put16(end.data() + 2 + 2 * (var_slots - 1 - s), static_cast<uint16_t>(offsets[s]));
    }
    Put16(end.data() + 2 + 2 * var_slots, var_slots);
    row += end;
    }
  }
  row.append(reinterpret_cast<const char*>(mask.data()), mask.size());
  if (row.size() > (jet3 ? kMaxJet3Row : kMaxJet4Row)) {
    throw Error(3047, "Record is too large.", "DAO.Recordset",
                std::to_string(row.size()) + " bytes");
  }
  return row;
}

}  // namespace tolvane::jet
