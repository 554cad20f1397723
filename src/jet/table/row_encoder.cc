/*
 * Converts Values into a column's type and lays them out as row bytes. CoerceToField applies
 * DAO-style conversions; failures throw 3421, and data too long for its column throws 3163.
 * EncodeRow assumes its values are already coerced. It writes the column count, then the fixed
 * columns into a zeroed area sized by RowShape. Variable data is appended in field order and then
 * rearranged into slot order by PutVariableDataInSlotOrder. After that come the offset tail
 * (Jet3Tail or AppendJet4Offsets) and the null mask. Long values are written to the LongValueStore
 * while the row is built, and the row keeps a descriptor for each. PadRow stretches a finished row
 * to a given size.
 */
#include "jet/table/row_encoder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "jet/base/bytes.h"
#include "jet/base/error.h"
#include "jet/base/number_text.h"
#include "jet/base/text.h"

namespace tolvane::jet {
namespace {

// Thrown as error 3421 with the field's name and the reason in the detail.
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
  // ConversionError never returns, so no value follows.
  ConversionError(f, std::string("a ") + DataTypeName(v.type()) + " value");
}

int64_t WholeNumber(const Field& f, const Value& v, int64_t lo, int64_t hi) {
  double d = std::nearbyint(NumberOf(f, v));  // DAO rounds half to even
  // Written as a negated test so that NaN is refused too. For a Byte, 255.6 rounds to 256 and is
  // out of range.
  if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi))) {
    ConversionError(f, "value out of range");
  }
  return static_cast<int64_t>(d);
}

bool BooleanOf(const Field& f, const Value& v) {
  if (v.type() == DataType::kBoolean) return v.boolean();
  if (v.is_text()) {
    std::string w;
    // The words are matched without regard to case, so "Yes" is true. Other text goes on to
    // NumberOf, where "2" is true and "maybe" is an error.
    for (char c : v.text()) w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (w == "true" || w == "yes" || w == "on") return true;
    if (w == "false" || w == "no" || w == "off") return false;
  }
  return NumberOf(f, v) != 0;
}

int64_t CurrencyOf(const Field& f, const Value& v) {
  if (v.type() == DataType::kCurrency) return v.currency();
  int64_t exact;
  // Text is parsed exactly first, so a value like "0.1" is not routed through a double.
  if (v.is_text() && ParseCurrency(v.text(), exact)) return exact;
  // Currency is stored in ten-thousandths: 1.23456 becomes 12345.6, which rounds to 12346.
  double d = std::nearbyint(NumberOf(f, v) * 10000.0);
  // 9.2e18 stays just below the int64 limit, so the cast cannot overflow; NaN fails this test as
  // well.
  if (!(std::fabs(d) < 9.2e18)) ConversionError(f, "value out of range");
  return static_cast<int64_t>(d);
}

float SingleOf(const Field& f, const Value& v) {
  double d = NumberOf(f, v);
  // Out of range only where rounding to a Single would overflow: 3.4028235e38, the
  // shortest text of the largest Single, lies just above it and must still be taken.
  constexpr double kSingleOverflow = 0x1.ffffffp127;  // largest Single plus half a step
  // Infinities and NaN pass this check and become their float counterparts.
  if (std::isfinite(d) && std::fabs(d) >= kSingleOverflow) ConversionError(f, "value out of range");
  return static_cast<float>(d);
}

double DateOf(const Field& f, const Value& v) {
  double d;
  if (v.type() == DataType::kDate)
    d = v.date();
  else if (v.is_text()) {
    // Text is tried as a date first, then as a plain number taken as the date's serial value.
    if (!ParseDate(v.text(), d) && !ParseDouble(v.text(), d)) ConversionError(f, "'" + v.text() + "' is not a date");
  } else
    d = NumberOf(f, v);
  return d;
}

[[noreturn]] void FieldTooSmall(const Field& f) {
  throw Error(
      3163,
      "The field is too small to accept the amount of data you attempted to add.  Try inserting or pasting less data.",
      "DAO.Field", f.name);
}

// Access counts a Text column's size in UTF-16 units: a character beyond the BMP takes two.
size_t Utf16Units(std::string_view utf8) {
  size_t n = 0;
  // NextCodePoint moves i past each UTF-8 sequence.
  for (size_t i = 0; i < utf8.size();) n += NextCodePoint(utf8, i) > 0xFFFF ? 2 : 1;
  return n;
}

std::string TextOf(const Field& f, const Value& v) {
  // Values that are not text are converted with ToText first.
  std::string text = v.is_text() ? v.text() : v.ToText();
  // A byte count within the limit is enough: UTF-8 never uses fewer bytes than UTF-16 units, so
  // the slower count runs only for longer strings. A size of 0, or a Memo, is not checked.
  if (f.type == DataType::kText && f.size > 0 && text.size() > static_cast<size_t>(f.size) &&
      Utf16Units(text) > static_cast<size_t>(f.size)) {
    FieldTooSmall(f);
  }
  return text;
}

std::string_view BytesOf(const Field& f, const Value& v) {
  std::string_view b = v.is_text() ? std::string_view(v.text()) : v.bytes();
  // Only Binary has a limit; LongBinary takes any length. Text values contribute their bytes as
  // they are.
  if (f.type == DataType::kBinary && f.length > 0 && b.size() > f.length) FieldTooSmall(f);
  return b;
}

void SetGuidFrom(const Field& f, const Value& v, Value& out) {
  if (v.type() == DataType::kGuid) {
    out = v;
    return;
  }
  uint8_t g[16];
  // Anything other than a GUID or text that parses as one is refused.
  if (!v.is_text() || !ParseGuid(v.text(), g)) ConversionError(f, "not a GUID");
  out.SetGuid(g);
}

void SetDecimalFrom(const Field& f, const Value& v, Value& out) {
  // When ExactNumberText gives no text, the double's round-trip text is parsed instead.
  std::string text = v.is_text() ? v.text() : ExactNumberText(v);
  if (text.empty() && !v.is_text()) {
    // A date is its OLE number; infinities and NaN have no Decimal.
    const double d = NumberOf(f, v);
    if (!std::isfinite(d)) ConversionError(f, "value out of range");
    text = RoundTripText(d);
  }
  Decimal dec;
  switch (ParseDecimal(text, f.precision, f.scale, dec)) {
    case DecimalParse::kOk:
      out.SetDecimal(dec);
      return;
    case DecimalParse::kOutOfRange:
      // FieldTooSmall never returns, so this case does not fall into the next one. Too many digits
      // for the column's precision is 3163, not 3421.
      FieldTooSmall(f);
    case DecimalParse::kNotANumber:
      ConversionError(f, "'" + text + "' is not a number");
  }
}

}  // namespace

Value CoerceToField(const Field& f, const Value& v) {
  Value out;  // the one object returned, so that it is built in place
  if (v.is_null()) {
    // A Boolean column has no Null: a Null put into one is false.
    if (f.type == DataType::kBoolean)
      out.SetBoolean(false);
    else
      out.SetNull(f.type);
    return out;
  }
  switch (f.type) {
    case DataType::kBoolean:
      out.SetBoolean(BooleanOf(f, v));
      break;
    case DataType::kByte:
      // WholeNumber has already checked the range, so the narrowing cast keeps the value.
      out.SetByte(static_cast<uint8_t>(WholeNumber(f, v, 0, 255)));
      break;
    case DataType::kInteger:
      out.SetInteger(static_cast<int16_t>(WholeNumber(f, v, -32768, 32767)));
      break;
    case DataType::kLong:
      out.SetLong(static_cast<int32_t>(
          WholeNumber(f, v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
      break;
    case DataType::kCurrency:
      out.SetCurrency(CurrencyOf(f, v));
      break;
    case DataType::kSingle:
      out.SetSingle(SingleOf(f, v));
      break;
    case DataType::kDouble:
      out.SetDouble(NumberOf(f, v));
      break;
    case DataType::kDate:
      out.SetDate(DateOf(f, v));
      break;
    case DataType::kText:
    case DataType::kMemo:
      out.SetText(TextOf(f, v), f.type);
      break;
    case DataType::kBinary:
    case DataType::kLongBinary: {
      std::string_view b = BytesOf(f, v);
      out.SetBinary(reinterpret_cast<const uint8_t*>(b.data()), b.size(), f.type);
      break;
    }
    case DataType::kGuid:
      SetGuidFrom(f, v, out);
      break;
    case DataType::kDecimal:
      SetDecimalFrom(f, v, out);
      break;
  }
  return out;
}

std::string StoredText(int jet_version, uint16_t code_page, std::string_view text, const std::string& what) {
  // Jet 4 always stores UCS-2, whatever the code page.
  if (jet_version != 3) return ToUcs2(text);
  // 0x04E4 is 1252 written in hex; 0 also falls back to 1252.
  if (code_page == 0x04E4 || code_page == 0) code_page = 1252;
  std::string out;
  uint32_t bad = 0;
  // On failure `bad` holds the character the code page lacks, and the message shows it as text and
  // as U+ with at least four hex digits.
  if (!ToCodePage(text, code_page, out, bad)) {
    std::string ch;
    AppendUtf8(bad, ch);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(bad));
    throw Error(3421,
                "Data type conversion error. The character '" + ch + "' (" + hex + ") cannot be stored in code page " +
                    std::to_string(code_page) + ".",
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
  // The jump table's size depends on the row size, which includes the table, so the count is
  // repeated until it settles. With a 500-byte body, 4 offsets and a 2-byte mask: 0 jumps gives
  // 507 bytes, which needs 1; 1 jump gives 508 bytes, which still needs 1.
  size_t jumps = 0;
  for (;;) {
    const size_t size = body + offsets.size() + jumps + 1 + mask.size();
    const size_t need = (size - 1) / 256;
    if (need == jumps) break;
    jumps = need;
  }
  std::string tail;
  // Written last offset first, so the end-of-data offset lies lowest and offset 0 lies just below
  // the jump table, where RowDecoder::Load looks.
  for (size_t i = offsets.size(); i-- > 0;) tail.push_back(static_cast<char>(offsets[i] & 0xFF));
  for (size_t j = jumps; j-- > 0;) {
    uint8_t entry = 0xFF;
    for (size_t i = 0; i < offsets.size(); ++i) {
      // Entry j names the first slot whose offset reaches 256*(j+1). Offsets {10, 300, 520} give
      // entry 0 = 1 and entry 1 = 2.
      if (offsets[i] >= 256 * (j + 1)) {
        entry = static_cast<uint8_t>(i);
        break;
      }
    }
    tail.push_back(static_cast<char>(entry));
  }
  // Only the low byte of the slot count fits here.
  tail.push_back(static_cast<char>(var_slots));
  tail.append(reinterpret_cast<const char*>(mask.data()), mask.size());
  return tail;
}

void RowShape(const TableDef& t, size_t& fixed_end, uint16_t& var_slots) {
  fixed_end = 0;
  // The slot count also covers the highest var_index in use, so every field's slot exists in the
  // table.
  var_slots = t.var_cols();
  for (const Field& f : t.fields()) {
    if (f.is_fixed())
      fixed_end = std::max(fixed_end, size_t{f.fixed_offset} + f.fixed_width());
    else
      var_slots = std::max<uint16_t>(var_slots, f.var_index + 1);
  }
}

// In the null mask a set bit is a value (for a Boolean: true).
void MarkNotNull(std::vector<uint8_t>& mask, uint16_t col) { mask[col / 8] |= static_cast<uint8_t>(1u << (col % 8)); }

void WriteDecimal(const Decimal& d, char* p) {
  // The first word is always 0, matching RowDecoder::Decode, which does not read it; the words are
  // copied in host byte order.
  p[0] = d.negative ? static_cast<char>(0x80) : 0;
  uint32_t words[4] = {0, d.high, static_cast<uint32_t>(d.low >> 32), static_cast<uint32_t>(d.low)};
  std::memcpy(p + 1, &words[0], 4);
  std::memcpy(p + 5, &words[1], 4);
  std::memcpy(p + 9, &words[2], 4);
  std::memcpy(p + 13, &words[3], 4);
}

// Fixed-length text is blank-padded.
void WriteFixedText(const TableDef& t, const Field& f, const Value& v, bool jet3, char* p) {
  // Jet 3 writes one byte per character padded with spaces, and text beyond f.length is cut off.
  std::string s = FieldText(t, f, v.text());
  if (jet3) {
    for (size_t k = 0; k < f.length; ++k) p[k] = k < s.size() ? s[k] : ' ';
    return;
  }
  for (size_t k = 0; k < f.length; k += 2) {
    // Jet 4 pads each 2-byte unit as a space byte and then a zero byte; the check on the next line
    // keeps an odd length from writing past the column.
    p[k] = k < s.size() ? s[k] : ' ';
    if (k + 1 < f.length) p[k + 1] = k + 1 < s.size() ? s[k + 1] : 0;
  }
}

void WriteFixedValue(const TableDef& t, const Field& f, const Value& v, bool jet3, char* p) {
  switch (f.type) {
    case DataType::kByte:
      p[0] = static_cast<char>(v.byte());
      break;
    case DataType::kInteger: {
      int16_t n = v.integer();
      std::memcpy(p, &n, 2);
      break;
    }
    case DataType::kLong: {
      int32_t n = v.long_value();
      std::memcpy(p, &n, 4);
      break;
    }
    case DataType::kCurrency: {
      int64_t n = v.currency();
      std::memcpy(p, &n, 8);
      break;
    }
    case DataType::kSingle: {
      float n = v.single();
      std::memcpy(p, &n, 4);
      break;
    }
    case DataType::kDouble: {
      double n = v.double_value();
      std::memcpy(p, &n, 8);
      break;
    }
    case DataType::kDate: {
      double n = v.date();
      std::memcpy(p, &n, 8);
      break;
    }
    case DataType::kGuid:
      std::memcpy(p, v.bytes().data(), 16);
      break;
    case DataType::kDecimal:
      WriteDecimal(v.decimal(), p);
      break;
    case DataType::kText:
      WriteFixedText(t, f, v, jet3, p);
      break;
    default: {
      std::string_view b = v.bytes();
      // Shorter data leaves the rest of the column as the zeros the row started with.
      std::memcpy(p, b.data(), std::min<size_t>(b.size(), f.length));
    }
  }
}

std::string LongValueBody(const TableDef& t, const Field& f, const Value& v, bool jet3) {
  // Access compresses a memo only when that takes at most 4096 bytes.
  return f.type != DataType::kMemo ? std::string(v.bytes())
         : jet3                    ? FieldText(t, f, v.text())
                                   : ToJet4Text(v.text(), f.compressed_unicode(), 4096);
}

// A chain: each row starts with the pointer to the next; written from the end so each row
// knows its successor. Returns the pointer to the first.
uint32_t StoreLongValueChain(size_t column, const std::string& body, LongValueStore& lv) {
  // Each chain row starts with a 4-byte pointer to the next one, so that much less data fits in
  // it.
  const size_t chunk = lv.MaxLongValueRow() - LongValueFormat::chain_data;
  // Rounded up: a 5000-byte body in 2000-byte chunks takes 3 rows.
  size_t pieces = (body.size() + chunk - 1) / chunk;
  uint32_t next = 0;
  // Written from the last piece back. The last piece carries a next pointer of 0, and `next` ends
  // up pointing at the first piece.
  for (size_t k = pieces; k-- > 0;) {
    std::string piece;
    Append32(piece, next);
    piece.append(body, k * chunk, std::min(chunk, body.size() - k * chunk));
    RowPointer at = lv.AddLongValueRow(column, piece);
    next = at.ToU32();
  }
  return next;
}

// The 12 bytes a row holds for a long value: the body itself when short, else where it went.
std::string LongValueReference(const Field& f, size_t column, const std::string& body, LongValueStore& lv) {
  // The length shares its 32-bit word with the kInline/kOneRow flag bits, and anything longer is
  // refused.
  if (body.size() > 0x3FFFFF) ConversionError(f, "long value too long");
  std::string data;
  const uint32_t len = static_cast<uint32_t>(body.size());
  // An inline value is the 12-byte header followed by the body itself, so the row holds 12 + len
  // bytes for it.
  if (body.size() <= 64) {
    Append32(data, len | LongValueFormat::kInline);
    Append32(data, 0);
    Append32(data, 0);
    data += body;
  } else if (body.size() <= lv.MaxLongValueRow()) {
    RowPointer at = lv.AddLongValueRow(column, body);
    Append32(data, len | LongValueFormat::kOneRow);
    Append32(data, at.ToU32());
    Append32(data, 0);
  } else {
    const uint32_t first = StoreLongValueChain(column, body, lv);
    Append32(data, len);
    Append32(data, first);
    Append32(data, 0);
  }
  return data;
}

std::string VariableData(const TableDef& t, const Field& f, const Value& v, size_t column, bool jet3,
                         LongValueStore& lv) {
  switch (f.type) {
    case DataType::kText:
      // `column` is the field's index, passed on to the LongValueStore for Memo and LongBinary.
      return jet3 ? FieldText(t, f, v.text()) : ToJet4Text(v.text(), f.compressed_unicode());
    case DataType::kBinary:
      return std::string(v.bytes());
    case DataType::kMemo:
    case DataType::kLongBinary:
      return LongValueReference(f, column, LongValueBody(t, f, v, jet3), lv);
    default:
      ConversionError(f, "variable column of unexpected type");
  }
}

// Slots were filled in field order; rebuild contiguous data in slot order. Offsets must
// rise slot by slot: a null or unused slot gets the offset of the next data, so it reads
// as empty. Returns the offsets, the end of the data last.
std::vector<uint32_t> PutVariableDataInSlotOrder(std::string& row, size_t fixed_part, uint16_t var_slots,
                                                 const std::vector<uint32_t>& var_start,
                                                 const std::vector<uint32_t>& var_end,
                                                 const std::vector<bool>& var_set) {
  // For example, with 3 slots, only slots 0 and 2 set (5 and 3 bytes) and a 20-byte fixed part,
  // the offsets are {20, 25, 25, 28}.
  std::vector<uint32_t> offsets(var_slots + 1);
  std::string rebuilt = row.substr(0, fixed_part);
  for (uint16_t s = 0; s < var_slots; ++s) {
    offsets[s] = static_cast<uint32_t>(rebuilt.size());
    if (var_set[s]) rebuilt.append(row, var_start[s], var_end[s] - var_start[s]);
  }
  offsets[var_slots] = static_cast<uint32_t>(rebuilt.size());
  row.swap(rebuilt);
  return offsets;
}

// From low to high addresses: the end-of-data offset, the slot offsets last to first, then the
// count, which puts offset i at e-4-2i as RowDecoder::Load reads it.
void AppendJet4Offsets(std::string& row, const std::vector<uint32_t>& offsets, uint16_t var_slots) {
  std::string end(2 + 2 * var_slots + 2, '\0');
  Put16(end.data(), static_cast<uint16_t>(offsets[var_slots]));
  for (uint16_t s = 0; s < var_slots; ++s) {
    Put16(end.data() + 2 + 2 * (var_slots - 1 - s), static_cast<uint16_t>(offsets[s]));
  }
  Put16(end.data() + 2 + 2 * var_slots, var_slots);
  row += end;
}

void RefuseRowTooLarge(const std::string& row, bool jet3) {
  if (row.size() > (jet3 ? kMaxJet3Row : kMaxJet4Row)) {
    // Error 3047, with the byte count in the detail.
    throw Error(3047, "Record is too large.", "DAO.Recordset", std::to_string(row.size()) + " bytes");
  }
}

}  // namespace

std::string PadRow(const TableDef& t, const std::string& row, size_t size) {
  // A row already at least `size` bytes long is returned unchanged.
  if (row.size() >= size) return row;
  size_t fixed_end;
  uint16_t var_slots;
  RowShape(t, fixed_end, var_slots);
  // The mask is sized from max_cols, as EncodeRow sizes it.
  const size_t mask = (t.max_cols() + 7) / 8;
  if (t.jet_version() == 3 && var_slots > 0) {
    // The jump table follows the row's size: read the offsets back and lay the end out
    // again behind the padding.
    const size_t jumps = (row.size() - 1) / 256;
    // This is where the offset bytes begin, which is also the end of the data and any padding.
    const size_t table = row.size() - mask - 1 - jumps - (var_slots + 1);
    std::vector<uint32_t> offsets(var_slots + 1);
    size_t used = 0;
    for (size_t i = 0; i <= var_slots; ++i) {
      while (used < jumps && static_cast<uint8_t>(row[row.size() - mask - 2 - used]) == i) ++used;
      offsets[i] = static_cast<uint8_t>(row[table + var_slots - i]) + 256 * used;
    }
    std::vector<uint8_t> bits(row.end() - mask, row.end());
    std::string body = row.substr(0, table);
    // The tail the row will need at the new size: offsets, jump entries for `size`, the count byte
    // and the mask. Jet3Tail then finds the same jump count from body.size().
    const size_t end = (var_slots + 1) + (size - 1) / 256 + 1 + mask;
    if (size < table + end) return row;  // a bigger jump table leaves no room: keep as is
    // The padding zeros go between the data and the rebuilt tail.
    body.resize(size - end, '\0');
    return body + Jet3Tail(body.size(), offsets, var_slots, bits);
  }
  // On Jet 4, or without variable columns, the tail only holds the mask and a fixed-size offset
  // table. The zeros go in before the tail, and since offsets count from the row's start they stay
  // valid.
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
  // The fixed area starts zeroed, so a null fixed column keeps its full width as zeros.
  std::string row(head + fixed_end, '\0');
  if (jet3)
    row[0] = static_cast<char>(cols);
  else
    Put16(row.data(), cols);
  std::vector<uint8_t> mask((cols + 7) / 8, 0);
  std::vector<uint32_t> var_start(var_slots, 0), var_end(var_slots, 0);
  std::vector<bool> var_set(var_slots, false);

  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    const Value& v = values[i];
    if (f.type == DataType::kBoolean) {
      // A Boolean only sets its mask bit when true; false and Null both leave it clear and write
      // no bytes.
      if (!v.is_null() && v.boolean()) MarkNotNull(mask, f.col_num);
      continue;
    }
    if (v.is_null()) continue;
    MarkNotNull(mask, f.col_num);
    if (f.is_fixed()) {
      WriteFixedValue(t, f, v, jet3, row.data() + head + f.fixed_offset);
      continue;
    }
    // Long values are written to `lv` here, while the row is still being built.
    std::string data = VariableData(t, f, v, i, jet3, lv);
    // Data goes on in field order; the recorded start and end let it be rearranged into slot order
    // afterwards.
    var_start[f.var_index] = static_cast<uint32_t>(row.size());
    row += data;
    var_end[f.var_index] = static_cast<uint32_t>(row.size());
    var_set[f.var_index] = true;
  }

  if (var_slots > 0) {
    const std::vector<uint32_t> offsets =
        PutVariableDataInSlotOrder(row, head + fixed_end, var_slots, var_start, var_end, var_set);
    if (jet3) {
      row += Jet3Tail(row.size(), offsets, var_slots, mask);
      // Jet3Tail already ends with the mask, so it is emptied to keep the append below from
      // writing it twice.
      mask.clear();
    } else {
      AppendJet4Offsets(row, offsets, var_slots);
    }
  }
  row.append(reinterpret_cast<const char*>(mask.data()), mask.size());
  RefuseRowTooLarge(row, jet3);
  return row;
}

}  // namespace tolvane::jet
