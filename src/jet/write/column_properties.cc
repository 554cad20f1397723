/*
 * Builds and edits a table's property blob: a signature, then length-prefixed records, with one
 * name-list record and one block record per column. AddRequiredProperty creates the blob when it
 * is empty, drops any block the column already has, finds "Required" in the name list (or appends
 * it) to learn its number, and appends a fresh block that uses that number. Both
 * AddRequiredProperty and RemovePropertyBlock walk the records through ForEachRecord, which checks
 * the signature and each record's length. RequiredProperties repeats AddRequiredProperty for each
 * required field.
 */
#include "jet/write/column_properties.h"

#include "jet/base/bytes.h"
#include "jet/base/names.h"
#include "jet/base/text.h"
#include "jet/table/properties.h"

namespace tolvane::jet {
namespace {

constexpr uint16_t kNameList = 0x80;
constexpr uint16_t kColumnBlock = 1;
constexpr size_t kRecordHead = 6;  // u32 length, u16 type
// The block's name length sits at offset 10, after the 6-byte record head and the u32 name-block
// length, so the name text starts at 12.
constexpr size_t kBlockHead = 12;  // the record's head, u32 name-block length, u16 name length

// Four bytes, three letters and a NUL; ForEachRecord compares a blob's first four bytes with this.
std::string Signature(int jet) { return std::string(jet == 3 ? "KKD" : "MR2", 3) + '\0'; }

// Text as property blobs hold it: UCS-2, or code page 1252 in Jet 3.
std::string Stored(int jet, const std::string& text) {
  if (jet != 3) return ToUcs2(text);
  std::string out;
  uint32_t unmappable = 0;
  ToCodePage(text, 1252, out, unmappable);
  return out;
}

// The u32 length counts the 6-byte head itself: a 10-byte body gives a length of 16.
std::string Record(uint16_t type, const std::string& body) {
  std::string r(kRecordHead, '\0');
  Put32(reinterpret_cast<uint8_t*>(r.data()), static_cast<uint32_t>(kRecordHead + body.size()));
  Put16(reinterpret_cast<uint8_t*>(r.data()) + 4, type);
  return r + body;
}

// The u16 is a byte count, so in UCS-2 "Required" gives 16 and an 18-byte entry.
std::string NameEntry(int jet, const std::string& name) {
  const std::string n = Stored(jet, name);
  std::string e(2, '\0');
  Put16(reinterpret_cast<uint8_t*>(e.data()), static_cast<uint16_t>(n.size()));
  return e + n;
}

// A column's block with one entry: Required (property name number `name_index`) true, its
// flags 1, as Access writes it.
std::string RequiredBlock(int jet, const std::string& column, uint16_t name_index) {
  const std::string name = Stored(jet, column);
  // The name block's own length is 6 plus the name bytes; with the record head this puts the name
  // length at offset 10, where BlockName reads it.
  std::string body(6, '\0');
  Put32(reinterpret_cast<uint8_t*>(body.data()), static_cast<uint32_t>(6 + name.size()));
  Put16(reinterpret_cast<uint8_t*>(body.data()) + 4, static_cast<uint16_t>(name.size()));
  body += name;
  std::string entry(8, '\0');
  auto* e = reinterpret_cast<uint8_t*>(entry.data());
  // The entry's length, 9, is these 8 bytes plus the value byte pushed below.
  Put16(e, 9);
  e[2] = 1;     // flags
  e[3] = 0x01;  // Boolean
  Put16(e + 4, name_index);
  Put16(e + 6, 1);
  entry.push_back('\x01');
  return Record(kColumnBlock, body + entry);
}

// Calls `visit(at, length, type)` for each record; false when the records do not parse.
template <class Visit>
bool ForEachRecord(const std::string& blob, int jet, Visit&& visit) {
  // Records start right after the four signature bytes; a blob of another version's signature is
  // rejected.
  if (blob.size() < 4 || blob.compare(0, 4, Signature(jet)) != 0) return false;
  size_t at = 4;
  while (at + kRecordHead <= blob.size()) {
    const uint32_t length = Get32(reinterpret_cast<const uint8_t*>(blob.data()) + at);
    // A length under 6 would never advance `at`, and one past the end would overrun, so both fail
    // the parse.
    if (length < kRecordHead || at + length > blob.size()) return false;
    // A visitor returning false stops the walk early, and the walk still counts as parsed.
    if (!visit(at, length, Get16(reinterpret_cast<const uint8_t*>(blob.data()) + at + 4))) return true;
    at += length;
  }
  // Leftover bytes too few for a record head make the blob invalid.
  return at == blob.size();
}

// The decoded name of the block record at `at`, or none for a record that is not one.
bool BlockName(const std::string& blob, int jet, size_t at, uint32_t length, std::string& out) {
  // A record shorter than 12 bytes cannot hold a name length, and a name running past the record
  // is refused.
  if (length < kBlockHead) return false;
  const uint16_t n = Get16(reinterpret_cast<const uint8_t*>(blob.data()) + at + 10);
  if (kBlockHead + size_t{n} > length) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(blob.data()) + at + kBlockHead;
  out.clear();
  if (jet == 3)
    AppendCodePageText(p, n, 1252, out);
  else
    AppendJet4Text(p, n, out);
  return true;
}

}  // namespace

// An empty result means either no required field or a blob that could not be edited; one failure
// discards the whole blob.
std::string RequiredProperties(int jet, const std::vector<Field>& fields) {
  std::string blob;
  for (const Field& f : fields) {
    if (f.required && !AddRequiredProperty(blob, jet, f.name)) return {};
  }
  return blob;
}

bool AddRequiredProperty(std::string& blob, int jet, const std::string& column) {
  // A new blob's list holds only "Required", so its number is 0.
  if (blob.empty()) blob = Signature(jet) + Record(kNameList, NameEntry(jet, "Required"));
  // Dropping any old block first keeps one block per column, so adding twice replaces rather than
  // duplicates.
  RemovePropertyBlock(blob, jet, column);
  // The name's number in the list, the name added at its end when missing.
  size_t list_at = 0;
  uint32_t list_length = 0;
  if (!ForEachRecord(blob, jet,
                     [&](size_t at, uint32_t length, uint16_t type) {
                       if (type != kNameList) return true;
                       list_at = at;
                       list_length = length;
                       return false;
                     }) ||
      list_length == 0) {
    // Fails when the blob does not parse or has no name list, since list_length then stays 0.
    return false;
  }
  uint16_t index = 0;
  bool found = false;
  // `index` counts the names before "Required": a list of "Format" then "Required" gives 1.
  for (size_t at = list_at + kRecordHead; at + 2 <= list_at + list_length && !found;) {
    const uint16_t n = Get16(reinterpret_cast<const uint8_t*>(blob.data()) + at);
    std::string name;
    if (jet == 3)
      AppendCodePageText(reinterpret_cast<const uint8_t*>(blob.data()) + at + 2, n, 1252, name);
    else
      AppendJet4Text(reinterpret_cast<const uint8_t*>(blob.data()) + at + 2, n, name);
    if (SameName(name, "Required")) {
      found = true;
    } else {
      ++index;
      at += 2 + n;
    }
  }
  // When not found, `index` equals the number of names walked, which is the position of the entry
  // inserted at the list's end; the list's length is then patched to include it.
  if (!found) {
    const std::string entry = NameEntry(jet, "Required");
    blob.insert(list_at + list_length, entry);
    Put32(reinterpret_cast<uint8_t*>(blob.data()) + list_at, static_cast<uint32_t>(list_length + entry.size()));
  }
  blob += RequiredBlock(jet, column, index);
  return true;
}

bool RemovePropertyBlock(std::string& blob, int jet, const std::string& column) {
  size_t doomed = 0;
  uint32_t doomed_length = 0;
  ForEachRecord(blob, jet, [&](size_t at, uint32_t length, uint16_t type) {
    std::string name;
    if (type != kColumnBlock || !BlockName(blob, jet, at, length, name) || !SameName(name, column)) return true;
    doomed = at;
    doomed_length = length;
    return false;
  });
  // No record is shorter than 6 bytes, so a length of 0 means no block matched; only the first
  // match is removed.
  if (doomed_length == 0) return false;
  blob.erase(doomed, doomed_length);
  return true;
}

}  // namespace tolvane::jet
