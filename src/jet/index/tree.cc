/*
 * Keeps a B-tree of IndexEntry values on the pages of a store, inserting and removing entries and
 * reading the whole tree back with structural checks. Insert and Remove first Descend from root_
 * to a leaf, recording for each page the slot taken and the ancestor entry that holds the page's
 * last entry. They edit the leaf's copy, then Propagate rewrites the path bottom-up: it hands each
 * parent the pages that replaced its child, splits pages that overflow and frees pages that empty.
 * The root page number never changes, because a full root moves its contents to new pages and
 * becomes a node above them. ReadAll walks every page through Walk and checks order, depth,
 * ownership, free space and leaf links.
 */
#include "jet/index/tree.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "jet/base/error.h"

namespace tolvane::jet {
namespace {

// Bounds every descent and walk, so a pointer loop ends in an error instead of looping or
// recursing without end.
constexpr size_t kMaxDepth = 32;

// This is the size before prefix compression, so it is never less than what the entry takes on
// disk.
size_t EntrySize(const IndexEntry& e, bool leaf) { return e.key.size() + (leaf ? 4 : 8); }

IndexEntry WithChild(const IndexEntry& e, uint32_t child) {
  IndexEntry c = e;
  c.child = child;
  return c;
}

}  // namespace

// Any write to a read-only store fails with 3027.
void ReadOnlyIndexStore::Refuse() { throw Error(3027, "Cannot update.  Database or object is read-only."); }

struct IndexTree::WalkState {
  std::vector<IndexEntry> out;
  // By number, not a bitmap sized by the largest number: a damaged pointer can name any
  // page up to 2^32 - 1.
  std::unordered_set<uint32_t> seen;
  // Page numbers per depth, in visit order, which is left to right.
  std::vector<std::vector<uint32_t>> levels;
  std::vector<IndexPage> leaf_pages;  // prev/next of each leaf, in order
  // Depth of the first leaf reached; SIZE_MAX until one is reached.
  size_t leaf_depth = SIZE_MAX;
};

IndexPage IndexTree::Load(uint32_t number) const { return DecodeIndexPage(store_.ReadPage(number), layout_, number); }

void IndexTree::Store(uint32_t number, const IndexPage& page) {
  auto buf = std::make_unique<uint8_t[]>(layout_.page_size);
  IndexPage copy = page;
  // Every written page is stamped with this tree's table definition, which Walk later requires.
  copy.tdef_page = tdef_page_;
  EncodeIndexPage(copy, layout_, buf.get());
  store_.WritePage(number, buf.get());
}

// A node without a tail has its last child's copy as its last entry, so that entry is already the
// subtree's maximum. Otherwise the tail is followed down toward a leaf.
IndexEntry IndexTree::SubtreeMax(uint32_t number) const {
  for (size_t depth = 0; depth < kMaxDepth; ++depth) {
    IndexPage page = Load(number);
    if (page.leaf) {
      if (page.entries.empty()) ThrowBadIndexPage(number, "empty leaf below a node");
      return page.entries.back();
    }
    if (page.tail != 0) {
      number = page.tail;
    } else {
      if (page.entries.empty()) ThrowBadIndexPage(number, "node without children");
      return page.entries.back();
    }
  }
  ThrowBadIndexPage(number, "index deeper than " + std::to_string(kMaxDepth) + " levels");
}

// Lists a node's children as entries, with the tail included under its subtree's maximum as key,
// so all children can be handled alike.
std::vector<IndexEntry> IndexTree::Children(uint32_t number, const IndexPage& page, bool tail_replaced) const {
  std::vector<IndexEntry> children = page.entries;
  if (page.tail != 0) {
    // A tail about to be replaced is not read: it may have been freed already.
    children.push_back(tail_replaced ? WithChild(IndexEntry{}, page.tail)
                                     : WithChild(SubtreeMax(page.tail), page.tail));
  }
  if (children.empty()) ThrowBadIndexPage(number, "node without children");
  return children;
}

// Inverse of Children: with more than one child, the last child becomes the tail pointer and loses
// its entry. A single child stays as an entry, with tail 0.
void IndexTree::SetChildren(IndexPage& page, std::vector<IndexEntry> children) const {
  page.leaf = false;
  page.tail = 0;
  if (children.size() > 1) {
    page.tail = children.back().child;
    children.pop_back();
  }
  page.entries = std::move(children);
}

void IndexTree::Relink(uint32_t number, bool set_prev, uint32_t value) {
  IndexPage page = Load(number);
  (set_prev ? page.prev : page.next) = value;
  Store(number, page);
}

// At each node, picks the first child whose recorded maximum is not below the target, else the
// tail, else the last child. In the last case the target exceeds every entry there and may become
// that subtree's new maximum.
std::vector<IndexTree::Step> IndexTree::Descend(const IndexEntry& target) const {
  std::vector<Step> path;
  uint32_t number = root_;
  bool has_bound = false;
  IndexEntry bound;
  for (;;) {
    if (path.size() >= kMaxDepth) ThrowBadIndexPage(number, "index too deep or looping");
    // bound is the ancestor entry that records this page's last entry. Going through a tail keeps
    // the bound from above, since a tail subtree ends where its parent does; the root has no
    // bound.
    Step step{number, Load(number), 0, has_bound, bound};
    if (step.page.leaf) {
      path.push_back(std::move(step));
      return path;
    }
    const auto& entries = step.page.entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const IndexEntry& e) { return !(e < target); });
    if (it != entries.end()) {
      step.slot = static_cast<size_t>(it - entries.begin());
      number = it->child;
      has_bound = true;
      bound = *it;
    } else if (step.page.tail != 0) {
      step.slot = entries.size();
      number = step.page.tail;
    } else {
      if (entries.empty()) ThrowBadIndexPage(number, "node without children");
      step.slot = entries.size() - 1;
      number = entries.back().child;
      has_bound = true;
      bound = entries.back();
    }
    path.push_back(std::move(step));
  }
}

bool IndexTree::ContainsKey(const std::string& key) const {
  IndexEntry probe;
  probe.key = key;  // sorts before every entry with this key
  std::vector<Step> path = Descend(probe);
  const IndexPage& leaf = path.back().page;
  // Leaf entries are sorted, so the scan stops at the first larger key.
  for (const IndexEntry& e : leaf.entries) {
    if (e.key == key) return true;
    if (key < e.key) return false;
  }
  // Every entry here is smaller; the next leaf may start with the key.
  if (leaf.next == 0) return false;
  IndexPage next = Load(leaf.next);
  return !next.entries.empty() && next.entries.front().key == key;
}

void IndexTree::Insert(const IndexEntry& entry) {
  // Limits an entry to a quarter of a page at node size, so that four such entries fit on one
  // page.
  if (EntrySize(entry, false) > layout_.capacity() / 4) {
    throw Error(3251, "Operation is not supported for this type of object.", "DAO.Database",
                "index key of " + std::to_string(entry.key.size()) + " bytes is too long");
  }
  std::vector<Step> path = Descend(entry);
  auto& entries = path.back().page.entries;
  // lower_bound finds the first entry not below this one. An entry for the same key and row there
  // means the entry is already indexed, and inserting it again changes nothing.
  auto it = std::lower_bound(entries.begin(), entries.end(), entry);
  if (it != entries.end() && it->SameRow(entry)) return;  // already there
  IndexEntry e = entry;
  // Leaf entries carry no child page.
  e.child = 0;
  entries.insert(it, std::move(e));
  Propagate(path);
}

void IndexTree::Remove(const IndexEntry& entry) {
  std::vector<Step> path = Descend(entry);
  auto& entries = path.back().page.entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), entry);
  // Removing an entry that the index does not hold is reported as damage to the index page.
  if (it == entries.end() || !it->SameRow(entry)) {
    ThrowBadIndexPage(path.back().number, "the entry to remove is not in the index");
  }
  entries.erase(it);
  Propagate(path);
}

// Splits an overfull page's items into runs that each fit a page: halves by size when
// they fit, else as many pages as needed.
static std::vector<std::vector<IndexEntry>> Partition(const std::vector<IndexEntry>& items, bool leaf,
                                                      size_t capacity) {
  size_t total = 0;
  for (const auto& e : items) total += EntrySize(e, leaf);
  std::vector<std::vector<IndexEntry>> groups;
  // Example: sizes 10, 10, 10, 30 (total 60) reach half at the third entry, so cut = 3 and each
  // side holds 30. The clamp keeps at least one entry on each side.
  size_t acc = 0, cut = 1;
  for (size_t i = 0; i < items.size(); ++i) {
    acc += EntrySize(items[i], leaf);
    if (acc * 2 >= total) {
      cut = std::clamp<size_t>(i + 1, 1, items.size() - 1);
      break;
    }
  }
  size_t left = 0;
  for (size_t i = 0; i < cut; ++i) left += EntrySize(items[i], leaf);
  if (left <= capacity && total - left <= capacity) {
    groups.emplace_back(items.begin(), items.begin() + cut);
    groups.emplace_back(items.begin() + cut, items.end());
    return groups;
  }
  // When one half still overflows, entries fill pages greedily in order. A new page is opened only
  // when the current one already has an entry.
  groups.emplace_back();
  acc = 0;
  for (const auto& e : items) {
    size_t n = EntrySize(e, leaf);
    if (acc + n > capacity && !groups.back().empty()) {
      groups.emplace_back();
      acc = 0;
    }
    groups.back().push_back(e);
    acc += n;
  }
  return groups;
}

void IndexTree::Propagate(std::vector<Step>& path) {
  // What the level below hands up: the pages that now stand where its page stood, each
  // as (its last entry, page number).
  std::vector<IndexEntry> handed_up;
  // k runs from the leaf (the last step) up to the root (step 0).
  for (size_t k = path.size(); k-- > 0;) {
    Step& s = path[k];
    IndexPage& page = s.page;
    const bool is_root = k == 0;
    std::vector<IndexEntry> items;  // entries of a leaf, children of a node
    if (page.leaf) {
      items = page.entries;
    } else {
      // The child at s.slot is replaced by whatever the level below handed up: nothing if that
      // child was freed, one entry if its last entry changed, and several if it split. When the
      // slot is the tail, its old maximum is not read.
      items = Children(s.number, page, s.slot == page.entries.size());
      items.erase(items.begin() + static_cast<long>(s.slot));
      items.insert(items.begin() + static_cast<long>(s.slot), handed_up.begin(), handed_up.end());
    }

    if (items.empty()) {
      if (is_root) {
        // An emptied root stays allocated as an empty leaf, so root_ keeps naming an index page.
        IndexPage empty;
        Store(s.number, empty);
        return;
      }
      // A non-root page left with nothing is unlinked from its neighbours and freed. The cleared
      // handed_up then drops its slot from the parent.
      if (page.prev != 0) Relink(page.prev, false, page.next);
      if (page.next != 0) Relink(page.next, true, page.prev);
      store_.FreePage(s.number);
      handed_up.clear();
      continue;
    }

    IndexPage whole = page;
    if (page.leaf)
      whole.entries = items;
    else
      SetChildren(whole, items);
    if (FitsIndexPage(whole, layout_)) {
      Store(s.number, whole);
      IndexEntry last = WithChild(items.back(), s.number);
      if (is_root) return;
      // Done when nothing above records this page's last entry, or it has not changed.
      if (!s.has_bound || s.bound.SameRow(last)) return;
      // The parent's entry for this page must now hold the page's new last entry.
      handed_up = {last};
      continue;
    }

    // Parts are planned by uncompressed size against capacity - 8. The encoded page is not larger,
    // because prefix compression and moving a node's last child to the tail only shrink it.
    auto groups = Partition(items, page.leaf, layout_.capacity() - 8);
    std::vector<uint32_t> numbers(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      // The first part keeps this page's number, so the left neighbour's next link stays valid. A
      // root gives all its entries to new pages.
      numbers[g] = (g == 0 && !is_root) ? s.number : store_.AllocatePage();
    }
    uint32_t before = is_root ? 0 : page.prev;
    uint32_t after = is_root ? 0 : page.next;
    handed_up.clear();
    for (size_t g = 0; g < groups.size(); ++g) {
      IndexPage part;
      part.leaf = page.leaf;
      part.prev = g == 0 ? before : numbers[g - 1];
      part.next = g + 1 < groups.size() ? numbers[g + 1] : after;
      if (page.leaf)
        part.entries = groups[g];
      else
        SetChildren(part, groups[g]);
      Store(numbers[g], part);
      handed_up.push_back(WithChild(groups[g].back(), numbers[g]));
    }
    // Only the right neighbour needs relinking; the left one still points at the reused first
    // page.
    if (after != 0) Relink(after, true, numbers.back());
    if (is_root) {
      IndexPage root;
      // A split root becomes a node over the new parts while keeping its page number.
      SetChildren(root, handed_up);
      if (!FitsIndexPage(root, layout_)) ThrowBadIndexPage(s.number, "root cannot hold its children");
      Store(s.number, root);
      return;
    }
  }
}

void IndexTree::Walk(uint32_t number, size_t depth, WalkState& st) const {
  if (depth >= kMaxDepth) ThrowBadIndexPage(number, "index too deep");
  // A child pointer of 0 is reported as damage.
  if (number == 0) ThrowBadIndexPage(number, "child pointer to page 0");
  // seen catches a page linked twice, which includes cycles.
  if (!st.seen.insert(number).second) ThrowBadIndexPage(number, "page reached twice");
  IndexPage page = Load(number);
  if (page.tdef_page != tdef_page_) {
    ThrowBadIndexPage(number, "belongs to table definition " + std::to_string(page.tdef_page) + ", not " +
                                  std::to_string(tdef_page_));
  }
  // The stored free space must match what the bitmap says is used.
  if (page.free_space != layout_.capacity() - page.used_bytes) {
    ThrowBadIndexPage(number, "free space " + std::to_string(page.free_space) + " but " +
                                  std::to_string(page.used_bytes) + " bytes used");
  }
  for (size_t i = 1; i < page.entries.size(); ++i) {
    if (!(page.entries[i - 1] < page.entries[i])) ThrowBadIndexPage(number, "entries out of order");
  }
  if (st.levels.size() <= depth) st.levels.resize(depth + 1);
  st.levels[depth].push_back(number);
  if (page.leaf) {
    if (st.leaf_depth == SIZE_MAX) st.leaf_depth = depth;
    if (st.leaf_depth != depth) ThrowBadIndexPage(number, "leaves at different depths");
    // Only the root may be an empty leaf.
    if (page.entries.empty() && depth > 0) ThrowBadIndexPage(number, "empty leaf below a node");
    for (auto& e : page.entries) st.out.push_back(e);
    st.leaf_pages.push_back(std::move(page));
    return;
  }
  if (page.entries.empty() && page.tail == 0) ThrowBadIndexPage(number, "node without children");
  for (const IndexEntry& e : page.entries) {
    Walk(e.child, depth + 1, st);
    // After a child is walked, the last collected entry is that child's maximum, which the node's
    // entry must repeat apart from its child pointer.
    const IndexEntry& last = st.out.back();
    if (!last.SameRow(e)) ThrowBadIndexPage(number, "node entry is not the last entry of its child");
  }
  if (page.tail != 0) Walk(page.tail, depth + 1, st);
}

std::vector<IndexEntry> IndexTree::ReadAll() const {
  WalkState st;
  Walk(root_, 0, st);
  // Per-page checks do not compare across pages; this check covers the whole sequence.
  for (size_t i = 1; i < st.out.size(); ++i) {
    if (!(st.out[i - 1] < st.out[i])) ThrowBadIndexPage(root_, "entries out of order across pages");
  }
  // A root that is a leaf has no neighbours: a link there (to itself, say) is damage.
  if (st.leaf_depth != SIZE_MAX) {
    // leaf_pages and levels[leaf_depth] were filled in the same visits, so index i names the same
    // page in both.
    const auto& leaves = st.levels[st.leaf_depth];
    for (size_t i = 0; i < leaves.size(); ++i) {
      // Example: leaves visited as 7, 12, 9 require page 12 to link prev 7 and next 9, while the
      // ends link to 0.
      uint32_t want_prev = i == 0 ? 0 : leaves[i - 1];
      uint32_t want_next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
      if (st.leaf_pages[i].prev != want_prev || st.leaf_pages[i].next != want_next) {
        ThrowBadIndexPage(leaves[i], "prev/next links do not follow the leaf order");
      }
    }
  }
  return std::move(st.out);
}

}  // namespace tolvane::jet
