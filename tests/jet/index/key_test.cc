// Index keys against bytes Access wrote, and the order properties lookups rely on.
// The strongest check is the last: every index of every corpus file, recomputed from its
// rows, must match what Access stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/corpus.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/check.h"
#include "jet/index/key.h"

namespace tolvane::jet {
namespace {

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", c);
    out += buf;
  }
  return out;
}

Value Guid(const char* text) {
  uint8_t g[16];
  EXPECT_TRUE(ParseGuid(text, g));
  Value v;
  v.SetGuid(g);
  return v;
}

Value Binary(std::initializer_list<uint8_t> bytes) {
  const std::vector<uint8_t> b(bytes);
  Value v;
  v.SetBinary(b.data(), b.size());
  return v;
}

std::string KeyOf(DataType type, const Value& v, bool ascending = true,
                  TextKeyOrder order = TextKeyOrder::kGeneralLegacy) {
  IndexKeyBuilder b(order);
  b.Add(type, v, ascending);
  return Hex(b.key());
}

Value Make(DataType t, double n) {
  Value v;
  switch (t) {
    case DataType::kByte:
      v.SetByte(static_cast<uint8_t>(n));
      break;
    case DataType::kInteger:
      v.SetInteger(static_cast<int16_t>(n));
      break;
    case DataType::kLong:
      v.SetLong(static_cast<int32_t>(n));
      break;
    case DataType::kCurrency:
      v.SetCurrency(static_cast<int64_t>(n));
      break;
    case DataType::kSingle:
      v.SetSingle(static_cast<float>(n));
      break;
    case DataType::kDate:
      v.SetDate(n);
      break;
    default:
      v.SetDouble(n);
  }
  return v;
}

TEST(IndexKey, MatchesBytesAccessWrote) {
  struct Case {
    DataType type;
    Value value;
    bool ascending;
    TextKeyOrder order;
    const char* hex;
  } cases[] = {
      {DataType::kText, Value::Text("Tables"), true, TextKeyOrder::kGeneralLegacy, "7F 6D 4A 4C 5E 51 6B 01 00"},
      {DataType::kText, Value::Text("MSP_PROJECTS"), true, TextKeyOrder::kGeneralLegacy,
       "7F 60 6B 66 2B 03 66 69 64 5B 51 4D 6D 6B 01 00"},
      {DataType::kText, Value::Text("tables  "), true, TextKeyOrder::kGeneralLegacy, "7F 6D 4A 4C 5E 51 6B 01 00"},
      {DataType::kText, Value::Text("Tables"), true, TextKeyOrder::kGeneral97, "7F 77 60 61 6D 66 76 00"},
      {DataType::kLong, Value::Long(2), true, TextKeyOrder::kGeneralLegacy, "7F 80 00 00 02"},
      {DataType::kLong, Value::Long(0x0F000001), true, TextKeyOrder::kGeneralLegacy, "7F 8F 00 00 01"},
      {DataType::kLong, Value::Long(static_cast<int32_t>(0x80000000u)), true, TextKeyOrder::kGeneralLegacy,
       "7F 00 00 00 00"},
      {DataType::kLong, Value::Long(19), false, TextKeyOrder::kGeneralLegacy, "80 7F FF FF EC"},
      {DataType::kLong, Value::Null(DataType::kLong), true, TextKeyOrder::kGeneralLegacy, "00"},
      {DataType::kLong, Value::Null(DataType::kLong), false, TextKeyOrder::kGeneralLegacy, "FF"},
      // Booleans carry the flag byte too; true sorts first (Access 97 and Jackcess agree).
      {DataType::kBoolean, Value::Boolean(true), true, TextKeyOrder::kGeneralLegacy, "7F 00"},
      {DataType::kBoolean, Value::Boolean(false), true, TextKeyOrder::kGeneralLegacy, "7F FF"},
      {DataType::kBoolean, Value::Boolean(false), false, TextKeyOrder::kGeneral97, "80 00"},
      {DataType::kDouble, Value::Double(1.0), true, TextKeyOrder::kGeneralLegacy, "7F BF F0 00 00 00 00 00 00"},
      {DataType::kDouble, Value::Double(-1.0), true, TextKeyOrder::kGeneralLegacy, "7F 40 0F FF FF FF FF FF FF"},
      // Hyphens sort after the word: listed with the count of characters before them.
      {DataType::kText, Value::Text("a-b"), true, TextKeyOrder::kGeneralLegacy, "7F 4A 4C 01 01 01 01 80 0B 06 82 00"},
      // A Replication ID of Access 97 (Jackcess's testIndexCodesV1997.mdb, Table13 and
      // Table13_desc): the bytes in the order of the text, in runs of eight.
      {DataType::kGuid, Guid("{8E39276A-BCA8-4AC4-891E-49911D8438DD}"), true, TextKeyOrder::kGeneral97,
       "7F 8E 39 27 6A BC A8 4A C4 09 89 1E 49 91 1D 84 38 DD 08"},
      {DataType::kGuid, Guid("{8E39276A-BCA8-4AC4-891E-49911D8438DD}"), false, TextKeyOrder::kGeneral97,
       "80 71 C6 D8 95 43 57 B5 3B 09 76 E1 B6 6E E2 7B C7 22 F7"},
      // MSysQueries' binary Order of Access 2000 (queryTestV2000.mdb).
      {DataType::kBinary, Binary({0, 0, 0, 1}), true, TextKeyOrder::kGeneralLegacy, "7F 00 00 00 01 00 00 00 00 04"},
      // Jet 3 keys of characters beyond ASCII, as Access 97 stored them for these values.
      {DataType::kText,
       Value::Text("AA\xC3\xA4"
                   "AA"),
       true, TextKeyOrder::kGeneral97, "7F 60 60 60 60 60 02 26 00"},  // ä
      {DataType::kText,
       Value::Text("AA\xC3\x84"
                   "AA"),
       true, TextKeyOrder::kGeneral97, "7F 60 60 60 60 60 02 26 00"},  // Ä
      {DataType::kText,
       Value::Text("AA\xC3\x9F"
                   "AA"),
       true, TextKeyOrder::kGeneral97, "7F 60 60 76 76 60 60 00"},  // ß
      {DataType::kText,
       Value::Text("AA\xC2\xB0"
                   "AA"),
       true, TextKeyOrder::kGeneral97, "7F 60 60 48 60 60 00"},  // °
      {DataType::kText,
       Value::Text("AA\xC3\x89"
                   "AA"),
       false, TextKeyOrder::kGeneral97, "80 9F 9F 99 9F 9F FD DB FF"},  // É
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyOf(c.type, c.value, c.ascending, c.order), c.hex) << c.value.ToText();
  }
}

TEST(IndexKey, NumbersSortLikeTheirValues) {
  std::mt19937 rng(7);
  for (DataType t : {DataType::kByte, DataType::kInteger, DataType::kLong, DataType::kCurrency, DataType::kSingle,
                     DataType::kDouble, DataType::kDate}) {
    std::vector<double> values = {0, 1, 2, 100, 255};
    if (t != DataType::kByte) {
      for (double v : {-1.0, -2.0, -30000.0, 30000.0, -0.5, 0.25}) values.push_back(v);
    }
    if (t == DataType::kByte || t == DataType::kInteger || t == DataType::kLong || t == DataType::kCurrency) {
      values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v != static_cast<int>(v); }),
                   values.end());
    }
    std::sort(values.begin(), values.end());
    for (bool asc : {true, false}) {
      std::vector<std::string> keys;
      for (double v : values) {
        IndexKeyBuilder b(TextKeyOrder::kGeneralLegacy);
        b.Add(t, Make(t, v), asc);
        keys.push_back(b.key());
      }
      for (size_t i = 1; i < keys.size(); ++i) {
        EXPECT_EQ(asc, keys[i - 1] < keys[i]) << DataTypeName(t) << " " << values[i - 1] << " vs " << values[i];
      }
    }
  }
}

TEST(IndexKey, TextFoldsCaseAndCutsAt255Characters) {
  EXPECT_EQ(KeyOf(DataType::kText, Value::Text("Name_1")), KeyOf(DataType::kText, Value::Text("nAME_1")));
  EXPECT_LT(KeyOf(DataType::kText, Value::Text("abc")), KeyOf(DataType::kText, Value::Text("abd")));
  EXPECT_LT(KeyOf(DataType::kText, Value::Text("ab")), KeyOf(DataType::kText, Value::Text("abc")));
  std::string long_text(300, 'x');
  EXPECT_EQ(KeyOf(DataType::kText, Value::Text(long_text)),
            KeyOf(DataType::kText, Value::Text(std::string(255, 'x') + "yyy")));
  // Cut first, then trailing blanks go.
  EXPECT_EQ(KeyOf(DataType::kText, Value::Text(std::string(254, 'x') + " y")),
            KeyOf(DataType::kText, Value::Text(std::string(254, 'x'))));
  EXPECT_THROW(KeyOf(DataType::kMemo, Value::Text("x")), Error);
}

// Text beyond ASCII in each order: ascending keys follow Access's order (accents after the
// plain letter, before a longer word; case and "ss"/"\xC3\x9F" alike), descending keys the
// reverse.
TEST(IndexKey, TextBeyondAsciiSortsAsAccessSortsIt) {
  const std::vector<const char*> ordered = {"",
                                            "1",
                                            "Apfel",
                                            "\xC3\xA4pfel",
                                            "Apfelbaum",
                                            "Ecole",
                                            "\xC3\x89"
                                            "cole",
                                            "\xC3\xA9"
                                            "colier",
                                            "Strasse",
                                            "Stra\xC3\x9F"
                                            "e!",
                                            "Zucker",
                                            "Z\xC3\xBCrich"};
  for (TextKeyOrder order : {TextKeyOrder::kGeneralLegacy, TextKeyOrder::kGeneral, TextKeyOrder::kGeneral97}) {
    for (bool ascending : {true, false}) {
      auto raw = [&](const char* t) {
        IndexKeyBuilder b(order);
        b.Add(DataType::kText, Value::Text(t), ascending);
        return b.key();
      };
      for (size_t i = 1; i < ordered.size(); ++i) {
        EXPECT_EQ(ascending, raw(ordered[i - 1]) < raw(ordered[i]))
            << static_cast<int>(order) << (ascending ? " asc " : " desc ") << ordered[i - 1] << " | " << ordered[i];
      }
    }
    SCOPED_TRACE(static_cast<int>(order));
    EXPECT_EQ(KeyOf(DataType::kText, Value::Text("\xC3\x84RGER"), true, order),
              KeyOf(DataType::kText, Value::Text("\xC3\xA4rger"), true, order));
    EXPECT_EQ(KeyOf(DataType::kText,
                    Value::Text("Stra\xC3\x9F"
                                "e"),
                    true, order),
              KeyOf(DataType::kText, Value::Text("STRASSE"), true, order));
    EXPECT_NE(KeyOf(DataType::kText, Value::Text("\xC3\xA4"), true, order),
              KeyOf(DataType::kText, Value::Text("a"), true, order));
    // Symbols, control characters and the euro sign have codes in every order.
    EXPECT_NO_THROW(KeyOf(DataType::kText,
                          Value::Text("20 \xC2\xB0"
                                      "C\t\xE2\x82\xAC"),
                          true, order));
  }
}

// Every character the orders cover keys (the generated tables expand whole), between two
// letters so that it has neighbours, and never to the key of the text without it unless
// the order ignores it.
TEST(IndexKey, EveryCharacterOfEachOrderKeys) {
  for (TextKeyOrder order : {TextKeyOrder::kGeneralLegacy, TextKeyOrder::kGeneral}) {
    int ignored = 0;
    const std::string bare = KeyOf(DataType::kText, Value::Text("xy"), true, order);
    for (uint32_t c = 1; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string text = "x";
      AppendUtf8(c, text);
      text += "y";
      ignored += KeyOf(DataType::kText, Value::Text(text), true, order) == bare;
    }
    // Most of the BMP has codes; the unassigned and format characters have none.
    EXPECT_GT(ignored, 0);
    EXPECT_LT(ignored, 0x10000 / 2);
  }
  // The 97 order: every byte of code page 1252, as the reader decodes it, keys.
  for (int b = 1; b <= 0xFF; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    std::string text;
    AppendCodePageText(&byte, 1, 1252, text);
    EXPECT_NO_THROW(KeyOf(DataType::kText, Value::Text(text), true, TextKeyOrder::kGeneral97)) << b;
  }
}

TEST(IndexKey, TextThatCannotBeKeyedIsRefused) {
  struct Case {
    TextKeyOrder order;
    const char* text;
  } cases[] = {
      {TextKeyOrder::kGeneralLegacy, "smile \xF0\x9F\x98\x80"},  // outside the BMP
      {TextKeyOrder::kGeneral, "smile \xF0\x9F\x98\x80"},
      {TextKeyOrder::kGeneral97, "\xCE\xA9hm"},  // Greek capital omega: not in code page 1252
      {TextKeyOrder::kGeneral97, "\xC4\x81"},    // a with macron, likewise
      {TextKeyOrder::kGeneralLegacy, "bad \xFF utf-8"},
      {TextKeyOrder::kUnknown, "plain"},
  };
  for (const auto& c : cases) {
    try {
      KeyOf(DataType::kText, Value::Text(c.text), true, c.order);
      ADD_FAILURE() << c.text << " was keyed";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), 3251) << c.text;
    }
  }
  // Orders by format and header value; the version of a Jet 4 order is the top byte.
  EXPECT_EQ(TextKeyOrderFor(4, 1033), TextKeyOrder::kGeneralLegacy);
  EXPECT_EQ(TextKeyOrderFor(4, 1033 | (1u << 24)), TextKeyOrder::kGeneral);
  EXPECT_EQ(TextKeyOrderFor(3, 1033), TextKeyOrder::kGeneral97);
  EXPECT_EQ(TextKeyOrderFor(4, 1031), TextKeyOrder::kUnknown);
  EXPECT_EQ(TextKeyOrderFor(4, 1033 | (2u << 24)), TextKeyOrder::kUnknown);
  // Numbers need no sort order.
  EXPECT_EQ(KeyOf(DataType::kLong, Value::Long(2), true, TextKeyOrder::kUnknown), "7F 80 00 00 02");
}

// Every index of every table (the catalog's own included) of every Access-made file:
// the keys this engine computes from the rows are the keys Access stored, in its order.
TEST(IndexKey, EveryCorpusIndexMatchesItsRows) {
  if (testing::CorpusFile("jet4/empty.mdb").empty()) GTEST_SKIP() << "corpus not found in " << testing::CorpusDir();
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testing::CorpusDir())) {
    if (entry.path().extension() != ".mdb") continue;
    ++files;
    IndexCheckResult r = CheckAllIndexes(entry.path().string());
    EXPECT_GT(r.indexes_checked, 0) << entry.path();
    for (const auto& p : r.problems) ADD_FAILURE() << entry.path().filename() << ": " << p;
  }
  EXPECT_GE(files, 19);
}

}  // namespace
}  // namespace tolvane::jet
