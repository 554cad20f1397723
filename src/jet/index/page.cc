/*
 * Converts between an index page's bytes and IndexPage, and measures how many bytes a page's
 * entries need. DecodeIndexPage walks the end-of-entry bitmap, rebuilds each entry from the first
 * entry's shared prefix plus its own stored bytes, then splits off the trailing pointer bytes.
 * EncodeIndexPage does the reverse, using the longest prefix SharedPrefix allows.
 * EncodedEntryBytes and FitsIndexPage compute the same size without writing, so a page can be
 * tested before it is encoded.
 */
#include "jet/index/page.h"

#include <algorithm>
#include <cstring>

#include "jet/base/bytes.h"
#include "jet/base/error.h"

namespace tolvane::jet {

// Every breach of the format is reported as the corrupt-database error, with the page number and
// the reason in the detail.
void ThrowBadIndexPage(uint32_t number, const std::string& what) {
  throw Error(errc::kCannotOpenDatabase,
              "Cannot open database ''.  It may not be a database that your application "
              "recognizes, or the file may be corrupt.",
              "DAO.Database", "index page " + std::to_string(number) + ": " + what);
}

namespace {

// Leaf entries end with 3 page bytes and a row byte; node entries add 4 bytes of child page.
size_t PointerBytes(bool leaf) { return leaf ? 4 : 8; }

// The whole bytes of an entry, as the page stores it before prefix compression.
std::string EntryBytes(const IndexEntry& e, bool leaf) {
  std::string s = e.key;
  s.push_back(static_cast<char>(e.page >> 16));
  s.push_back(static_cast<char>(e.page >> 8));
  s.push_back(static_cast<char>(e.page));
  s.push_back(static_cast<char>(e.row));
  if (!leaf) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(e.child >> (8 * i)));
  }
  return s;
}

// Only the first entry serves as the reference: the result is the shortest common prefix between
// it and each other entry. For example, "ABCx" and "ABDy" share 2 bytes. With fewer than two
// entries there is nothing to share.
size_t SharedPrefix(const std::vector<std::string>& all) {
  if (all.size() < 2) return 0;
  size_t n = all[0].size();
  for (size_t i = 1; i < all.size(); ++i) {
    size_t k = 0;
    // An entry is never stored empty: keep at least one byte of each.
    size_t limit = std::min({n, all[i].size() - 1, all[0].size() - 1});
    while (k < limit && all[0][k] == all[i][k]) ++k;
    n = k;
  }
  return n;
}

}  // namespace

IndexPage DecodeIndexPage(const uint8_t* data, const IndexPageLayout& L, uint32_t number) {
  IndexPage page;
  if (!IsIndexPage(data[PageHeaderFormat::type])) ThrowBadIndexPage(number, "not an index page");
  page.leaf = IsPageType(data, PageType::kIndexLeaf);
  page.tdef_page = Get32(data + L.owner);
  page.prev = Get32(data + L.prev);
  page.next = Get32(data + L.next);
  page.tail = Get32(data + L.tail);
  // Layouts with a 16-bit prefix field read two bytes; others read one.
  size_t prefix = L.prefix_is_u16 ? Get16(data + L.prefix) : data[L.prefix];
  const size_t capacity = L.capacity();
  const size_t bitmap_bytes = L.entries - L.bitmap;
  std::string first;
  size_t start = 0;
  // Each set bit marks the offset, from the start of the entries area, where an entry ends. The
  // previous end is `start`, so an entry's stored bytes are [start, bit). Bits past the capacity
  // are not read.
  for (size_t bit = 0; bit < bitmap_bytes * 8 && bit <= capacity; ++bit) {
    if (!((data[L.bitmap + bit / 8] >> (bit % 8)) & 1)) continue;
    // A bit at or before the previous end would give an entry with no stored bytes; this includes
    // a bit 0 for the first entry.
    if (bit <= start) ThrowBadIndexPage(number, "empty entry");
    std::string bytes;
    if (!page.entries.empty()) {
      if (prefix > first.size()) ThrowBadIndexPage(number, "prefix longer than the first entry");
      // Later entries get back the prefix bytes they omitted. Example: with prefix 5, a first
      // entry of 10 bytes and a next bit at 16, the second entry is 5 + 6 = 11 bytes.
      bytes.assign(first, 0, prefix);
    }
    bytes.append(reinterpret_cast<const char*>(data + L.entries + start), bit - start);
    if (page.entries.empty()) first = bytes;
    size_t ptr = PointerBytes(page.leaf);
    if (bytes.size() < ptr) ThrowBadIndexPage(number, "entry shorter than its pointer");
    IndexEntry e;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - ptr;
    // Pointer bytes are big-endian here: the 3-byte page, then the row byte, then the child page
    // on nodes.
    e.page = (uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
    e.row = p[3];
    if (!page.leaf) e.child = (uint32_t{p[4]} << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
    e.key.assign(bytes, 0, bytes.size() - ptr);
    page.entries.push_back(std::move(e));
    start = bit;
  }
  page.free_space = Get16(data + L.free_space);
  // used_bytes is the end of the last entry; IndexTree::Walk compares it with the stored free
  // space.
  page.used_bytes = start;
  return page;
}

size_t EncodedEntryBytes(const IndexPage& page) {
  std::vector<std::string> all;
  all.reserve(page.entries.size());
  size_t total = 0;
  for (const IndexEntry& e : page.entries) {
    all.push_back(EntryBytes(e, page.leaf));
    total += all.back().size();
  }
  size_t prefix = SharedPrefix(all);
  // Each entry after the first saves the prefix bytes; an empty page needs 0 bytes.
  return all.empty() ? 0 : total - prefix * (all.size() - 1);
}

bool FitsIndexPage(const IndexPage& page, const IndexPageLayout& layout) {
  return EncodedEntryBytes(page) <= layout.capacity();
}

void EncodeIndexPage(const IndexPage& page, const IndexPageLayout& L, uint8_t* out) {
  std::memset(out, 0, L.page_size);
  std::vector<std::string> all;
  all.reserve(page.entries.size());
  for (const IndexEntry& e : page.entries) all.push_back(EntryBytes(e, page.leaf));
  size_t prefix = SharedPrefix(all);
  StartPage(out, page.leaf ? PageType::kIndexLeaf : PageType::kIndexNode);
  Put32(out + L.owner, page.tdef_page);
  Put32(out + L.prev, page.prev);
  Put32(out + L.next, page.next);
  Put32(out + L.tail, page.tail);
  if (L.prefix_is_u16)
    Put16(out + L.prefix, static_cast<uint16_t>(prefix));
  else
    out[L.prefix] = static_cast<uint8_t>(prefix);
  if (!page.leaf) out[L.node_flag] = 0x01;  // as Access writes node pages
  size_t pos = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    size_t skip = i == 0 ? 0 : prefix;
    size_t n = all[i].size() - skip;
    // Page number 0 is reported here because the function is not told which page it is writing.
    if (pos + n > L.capacity()) ThrowBadIndexPage(0, "entries do not fit the page");
    std::memcpy(out + L.entries + pos, all[i].data() + skip, n);
    pos += n;
    // The bit is set at the offset just past the entry, the end that DecodeIndexPage reads back.
    out[L.bitmap + pos / 8] |= static_cast<uint8_t>(1u << (pos % 8));
  }
  // Stores the room left after the last entry, which IndexTree::Walk checks against the bitmap.
  uint16_t free_space = static_cast<uint16_t>(L.capacity() - pos);
  Put16(out + L.free_space, free_space);
}

}  // namespace tolvane::jet
