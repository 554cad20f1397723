#include "jet/page/header.h"

#include <cmath>
#include <cstring>

#include "jet/base/bytes.h"
#include "jet/base/error.h"

namespace tolvane::jet {

void Rc4(const uint8_t* key, size_t key_size, uint8_t* data, size_t size) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % key_size]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (size_t n = 0, i = 0, j = 0; n < size; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

int32_t PasswordMaskDays(double creation_date) {
  if (std::isnan(creation_date)) return 0;
  if (creation_date <= -2147483648.0) return INT32_MIN;
  if (creation_date >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(creation_date);
}

namespace {

// A decoded header, kept with the shared pages. Current while page 0 is unchanged: every
// open of a database reads it, and the program opens one for every row it makes.
struct KeptHeader {
  uint64_t page_version = 0;
  Header header;

  bool Current(const SharedPages& pages) const { return page_version == pages.page_version(0); }
};

}  // namespace

Header Header::Read(const Pager& pager) {
  if (pager.options().plain_path) return Decode(pager);
  SharedPages& pages = pager.shared();
  std::shared_ptr<KeptHeader>& kept = pages.Slot<KeptHeader>();
  if (kept && kept->Current(pages)) return kept->header;
  Header h = Decode(pager);
  kept = std::make_shared<KeptHeader>(KeptHeader{pages.page_version(0), h});
  return h;
}

Header Header::Decode(const Pager& pager) {
  const Page page0 = pager.page(0);
  Header h;
  h.jet_version = pager.jet_version();
  const bool jet3 = h.jet_version == 3;
  const DatabaseHeaderFormat& F = DatabaseHeaderFormat::For(h.jet_version);
  constexpr size_t kStart = DatabaseHeaderFormat::encoded;
  const size_t length = F.encoded_size;
  uint8_t buf[kStart + kJet4Header.encoded_size];
  std::memcpy(buf, page0.Bytes(0, kStart + length), kStart + length);
  Rc4(kHeaderKey, sizeof kHeaderKey, buf + kStart, length);
  h.code_page = Get16(buf + F.code_page);
  h.sort_order = F.sort_order_size == 2 ? Get16(buf + F.sort_order) : Get32(buf + F.sort_order);
  h.database_key = Get32(buf + F.database_key);
  if (!jet3) std::memcpy(&h.creation_date, buf + F.creation_date, 8);
  // Jet 4 masks the password with the creation date's whole part so that equal passwords
  // look different in different files.
  uint8_t mask[4] = {0, 0, 0, 0};
  if (!jet3) {
    const int32_t whole = PasswordMaskDays(h.creation_date);
    std::memcpy(mask, &whole, 4);
  }
  for (size_t i = 0; i < F.password_size; ++i) {
    if ((buf[F.password + i] ^ mask[i % 4]) != 0) h.has_password = true;
  }
  if (h.has_password) {
    throw Error(errc::kNotValidPassword, "Not a valid password.", "DAO.Workspace");
  }
  if (h.database_key != 0) {
    ThrowUnrecognizedFormat(pager.path(),
                            "the database is encoded; this engine reads only "
                            "databases that are not encoded");
  }
  return h;
}

}  // namespace tolvane::jet
