/*
 * Runs records with field lists through FieldWriter into bytes and back through FieldReader, under
 * small limits that make the edges easy to reach. A filled record with values on those edges must
 * come back equal; the refusal tests then change one thing in it, or cut or alter its bytes, and
 * expect the read to fail. This works because the writer checks no value against its kind, so a
 * forbidden value does reach the reader. The last test walks a list with a visitor of its own and
 * looks fields up by name.
 */
#include "platform/record_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace talmor {
namespace {

// A record inside others: the writer and reader go into its own list, so the kind given for the
// outer field is not applied to it.
struct Inner {
  std::string word;
  std::uint8_t byte = 0;

  // Self is a template parameter so that one list serves a const record when writing and a mutable
  // one when reading.
  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    v("word", s.word, field::Text{});
    v("byte", s.byte, field::Any{});
  }
};

// A record of every type and kind the coding knows, with a rule between
// two of its fields.
struct Sample {
  bool flag = false;
  std::int32_t slot = 1;
  std::uint64_t hash = 0;
  float figure = 0;
  double precise = 0;
  std::array<float, 3> counts{};
  std::array<std::int64_t, 2> totals{};
  std::string date;
  std::array<std::string, 3> words;
  std::string shortText;
  Inner inner;
  // The 0 agrees with the empty words of a new Sample, so the default record is consistent.
  std::int32_t used = 0;  // no word past this one holds a text

  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    v("flag", s.flag, field::Any{});
    v("slot", s.slot, field::Range{1, 9});
    v("hash", s.hash, field::Any{});
    v("figure", s.figure, field::Finite{});
    v("precise", s.precise, field::Finite{});
    v("counts", s.counts, field::Count{});
    v("totals", s.totals, field::Total{});
    // The room is the limit plus 3: with kLimits 10 + 3 = 13 bytes, so 13 pass and 14 fail.
    v("date", s.date, field::Text{.more = 3});
    // Joint: besides each text, the sum of the three sizes must stay within the room. "abcdef" and
    // "ghijk" fit singly, but 6 + 5 = 11 is over 10.
    v("words", s.words, field::Text{.joint = true});
    // The smaller of limit and most counts, here 4, so lifting the limits does not let "fives"
    // through.
    v("short_text", s.shortText, field::Text{.most = 4});
    v("inner", s.inner, field::Any{});
    v("used", s.used, field::Range{0, 3});
  }
  // The reader asks this only once all fields have passed their kinds, so used is within 0 to 3
  // and the cast cannot meet a negative number.
  bool consistent() const {
    for (std::size_t i = static_cast<std::size_t>(used); i < words.size(); ++i) {
      if (!words[i].empty()) return false;
    }
    return true;
  }
};

// The valid record that the tests start from. Several values sit on the last one allowed under
// kLimits, so a check that is too strict by one fails the round trip.
Sample filled() {
  Sample s;
  s.flag = true;
  s.slot = 9;
  s.hash = 0xFEDCBA9876543210u;
  s.figure = -2.5f;
  s.precise = 1e300;
  s.counts = {-10, 0, 10};
  // The sum is exactly INT64_MAX, the largest that does not overflow.
  s.totals = {INT64_MAX - 5, 5};
  s.date = std::string(13, 'd');
  s.words = {"abcd", "efgh", ""};
  s.shortText = "four";
  s.inner = {"inner", 200};
  s.used = 2;
  return s;
}

// Within: counts up to 10, texts up to 10 bytes.
constexpr FieldLimits kLimits{.count = 10, .textLength = 10};

// Does not judge the record: forged values are encoded just as valid ones are.
std::string encode(const Sample& s) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter(out).record(s);
  return bytes;
}

// Bytes left over count as a failure too, so a reader that skipped a field would not pass.
bool decode(const std::string& bytes, Sample& s, const FieldLimits& limits = kLimits) {
  RecordReader in(bytes);
  FieldReader(in, limits).record(s);
  return in.ok() && in.atEnd();
}

TEST(RecordFields, ARecordReadBackIsTheRecordWritten) {
  const Sample written = filled();
  Sample read;
  ASSERT_TRUE(decode(encode(written), read));
  EXPECT_EQ(read.flag, written.flag);
  EXPECT_EQ(read.slot, written.slot);
  EXPECT_EQ(read.hash, written.hash);
  EXPECT_EQ(read.figure, written.figure);
  EXPECT_EQ(read.precise, written.precise);
  EXPECT_EQ(read.counts, written.counts);
  EXPECT_EQ(read.totals, written.totals);
  EXPECT_EQ(read.date, written.date);
  EXPECT_EQ(read.words, written.words);
  EXPECT_EQ(read.shortText, written.shortText);
  EXPECT_EQ(read.inner.word, written.inner.word);
  EXPECT_EQ(read.inner.byte, written.inner.byte);
  EXPECT_EQ(read.used, written.used);
}

TEST(RecordFields, EachValueIsWrittenInItsFixedForm) {
  // 1 + 4 + 8 + 4 + 8 + 3 * 4 + 2 * 8 bytes, then texts as a length of 8
  // bytes and their bytes, the inner record, and the last whole number.
  const std::string bytes = encode(filled());
  // The 53 is the sum of the fixed-size fields before the date. Then come the date, two words of
  // four bytes and an empty one that is only its length, the short text, the inner word with its
  // byte, and used.
  EXPECT_EQ(bytes.size(), 53u + (8 + 13) + (8 + 4) * 2 + 8 + (8 + 4) + (8 + 5) + 1 + 4);
  EXPECT_EQ(bytes.substr(0, 5), std::string("\x01\x09\x00\x00\x00", 5));
}

struct Forged {
  const char* name;
  // Applied to a fresh filled() record, so one case cannot affect the next.
  std::function<void(Sample&)> change;
};

// Each value that its kind or the record's rule refuses: no record.
const std::vector<Forged>& forgeries() {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  static const std::vector<Forged> list = {
      {"slot below its range", [](Sample& s) { s.slot = 0; }},
      {"slot above its range", [](Sample& s) { s.slot = 10; }},
      {"figure not a number", [kNaN](Sample& s) { s.figure = kNaN; }},
      {"figure infinite", [](Sample& s) { s.figure = std::numeric_limits<float>::infinity(); }},
      {"precise figure infinite", [](Sample& s) { s.precise = -HUGE_VAL; }},
      {"count past the limit", [](Sample& s) { s.counts[2] = 11; }},
      {"count past the limit below 0", [](Sample& s) { s.counts[0] = -11; }},
      {"count not whole", [](Sample& s) { s.counts[1] = 0.5f; }},
      {"count not a number", [kNaN](Sample& s) { s.counts[1] = kNaN; }},
      {"totals that overflow summed", [](Sample& s) { s.totals = {INT64_MAX, 1}; }},
      {"totals that overflow below", [](Sample& s) { s.totals = {INT64_MIN, -1}; }},
      {"date past its room", [](Sample& s) { s.date = std::string(14, 'd'); }},
      {"words past their room together", [](Sample& s) { s.words = {"abcdef", "ghijk", ""}; }},
      {"text past its most", [](Sample& s) { s.shortText = "fives"; }},
      {"inner text past the room", [](Sample& s) { s.inner.word = std::string(11, 'i'); }},
      {"word past the used ones", [](Sample& s) { s.words[2] = "x"; }},
      {"used past its range", [](Sample& s) { s.used = 4; }},
  };
  return list;
}

TEST(RecordFields, AValueOutOfItsKindIsNoRecord) {
  for (const Forged& forged : forgeries()) {
    Sample s = filled();
    forged.change(s);
    Sample read;
    // A fresh target is used, and its contents are not looked at: after a failure they mean
    // nothing.
    EXPECT_FALSE(decode(encode(s), read)) << forged.name;
    // Within no limits but those of the kinds themselves, the texts and
    // counts pass.
    Sample unlimited;
    // The case's name decides what is expected: "room" or "limit" in it means that only
    // FieldLimits refuses the value. Renaming a case, or adding one, must keep to this.
    const bool limitOnly = std::string(forged.name).find("room") != std::string::npos ||
                           std::string(forged.name).find("limit") != std::string::npos;
    EXPECT_EQ(decode(encode(s), unlimited, FieldLimits{}), limitOnly) << forged.name;
  }
}

TEST(RecordFields, ARecordCutShortIsNoRecord) {
  const std::string bytes = encode(filled());
  // Stops before the full size, so that each proper prefix is tried, the empty one included.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    Sample read;
    EXPECT_FALSE(decode(bytes.substr(0, size), read)) << size;
  }
}

TEST(RecordFields, AFlagOtherThanZeroOrOneIsNoRecord) {
  std::string bytes = encode(filled());
  // flag is the first field of the list and takes one byte, so byte 0 is its value.
  bytes[0] = 2;
  Sample read;
  EXPECT_FALSE(decode(bytes, read));
}

enum class Colour { Red, Green, Blue };

// A record with lists whose length varies (of texts, of records, of
// records held by pointer), an enumeration, and counts and figures that
// are never below 0.
struct Listed {
  // Filled from the start, so that reading also goes over texts that are already there.
  std::vector<std::string> words{"room", "kept", "here"};
  std::size_t wordCount = 0;  // the first wordCount of words are in use
  std::vector<Inner> inners;
  std::vector<std::unique_ptr<Inner>> held;
  std::size_t heldCount = 0;
  Colour colour = Colour::Red;
  std::int64_t tally = 0;
  double seconds = 0;

  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    // The count travels with the list: the writer stores wordCount items, and the reader sets
    // wordCount and keeps any items beyond it.
    v("words", field::firstOf(s.words, s.wordCount), field::Text{.most = 5});
    // Without a separate count the vector's size is the number of items, so reading resizes it.
    v("inners", field::listOf(s.inners), field::Any{});
    // The 2 caps the items in use. Three are refused although kLimits would allow 10.
    v("held", field::firstOf(s.held, s.heldCount, 2), field::Any{});
    v("colour", s.colour, field::Range{0, 2});
    v("tally", s.tally, field::Count{.negative = false});
    v("seconds", s.seconds, field::Finite{.negative = false});
  }
};

Listed listedFilled() {
  Listed s;
  // "unused" has 6 bytes, over the most of 5: if it were written by mistake, the read would fail.
  s.words = {"one", "two", "three", "unused"};
  s.wordCount = 3;
  s.inners = {{"a", 1}, {"b", 2}};
  s.held.push_back(std::make_unique<Inner>(Inner{"held", 3}));
  s.held.push_back(std::make_unique<Inner>(Inner{"room", 4}));  // not in use
  s.heldCount = 1;
  s.colour = Colour::Blue;
  s.tally = 10;
  s.seconds = 2.5;
  return s;
}

std::string encodeListed(const Listed& s) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter(out).record(s);
  return bytes;
}

bool decodeListed(const std::string& bytes, Listed& s) {
  RecordReader in(bytes);
  FieldReader(in, kLimits).record(s);
  return in.ok() && in.atEnd();
}

// The lists' used items only, read into records whose room is larger or
// smaller; the enumeration and the figures as written.
TEST(RecordFields, ListsOfItemsInUseReadBackIntoAnyRoom) {
  const Listed written = listedFilled();
  // Room larger than the list (kept), and none.
  Listed roomy;
  // Three places are more than the cap of 2, which holds for the number read, not for the room
  // already there.
  for (int i = 0; i < 3; ++i) roomy.held.push_back(std::make_unique<Inner>());
  // Longer than the two inners written, so the read must shrink it.
  roomy.inners.resize(5);
  Listed bare;
  // With no room at all, the reader has to add the three texts itself.
  bare.words.clear();
  for (Listed* read : {&roomy, &bare}) {
    ASSERT_TRUE(decodeListed(encodeListed(written), *read));
    EXPECT_EQ(read->wordCount, 3u);
    ASSERT_GE(read->words.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(read->words[i], written.words[i]);
    ASSERT_EQ(read->inners.size(), 2u);  // a list of all its items: that long
    EXPECT_EQ(read->inners[1].word, "b");
    EXPECT_EQ(read->inners[1].byte, 2);
    EXPECT_EQ(read->heldCount, 1u);
    ASSERT_GE(read->held.size(), 1u);
    EXPECT_EQ(read->held[0]->word, "held");
    EXPECT_EQ(read->colour, Colour::Blue);
    EXPECT_EQ(read->tally, 10);
    EXPECT_EQ(read->seconds, 2.5);
  }
  // One item was read, yet the spare records stay allocated for reuse.
  EXPECT_EQ(roomy.held.size(), 3u);
  // A list is its number of items, then the items in use.
  const std::string bytes = encodeListed(written);
  // Words come first: the count 3 in eight bytes, the length 3 of the first text in eight more,
  // then "one".
  EXPECT_EQ(bytes.substr(0, 8 + 8 + 3), std::string("\x03\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0one", 19));
}

TEST(RecordFields, AListOrValueOutOfItsKindIsNoRecord) {
  const struct {
    const char* name;
    std::function<void(Listed&)> change;
  } cases[] = {
      {"more items than lines", [](Listed& s) { s.inners.resize(11); }},
      {"more held than the most", [](Listed& s) {
         while (s.held.size() < 3) s.held.push_back(std::make_unique<Inner>());
         // The count must be raised as well, since the writer stores only heldCount items.
         s.heldCount = 3;
       }},
      {"item past its text's most", [](Listed& s) { s.words[0] = "sixsix"; }},
      {"item record's text past the room", [](Listed& s) { s.inners[0].word = std::string(11, 'x'); }},
      {"enumeration past its range", [](Listed& s) { s.colour = static_cast<Colour>(3); }},
      {"enumeration below its range", [](Listed& s) { s.colour = static_cast<Colour>(-1); }},
      {"count below 0", [](Listed& s) { s.tally = -1; }},
      {"count past the limit", [](Listed& s) { s.tally = 11; }},
      {"figure below 0", [](Listed& s) { s.seconds = -0.5; }},
      {"figure infinite", [](Listed& s) { s.seconds = std::numeric_limits<double>::infinity(); }},
  };
  for (const auto& c : cases) {
    Listed s = listedFilled();
    c.change(s);
    Listed read;
    EXPECT_FALSE(decodeListed(encodeListed(s), read)) << c.name;
  }
  // Cut short anywhere: no record.
  const std::string bytes = encodeListed(listedFilled());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    Listed read;
    EXPECT_FALSE(decodeListed(bytes.substr(0, size), read)) << size;
  }
}

// The names as a walker of the list meets them.
struct Names {
  std::vector<std::string> seen;
  template <class T, class Kind>
  void operator()(const char* name, const T&, const Kind&) {
    seen.emplace_back(name);
  }
};

TEST(RecordFields, AWalkerMeetsEveryFieldInItsOrder) {
  Names names;
  const Sample s;
  walkFields(s, names);
  EXPECT_EQ(names.seen, (std::vector<std::string>{"flag", "slot", "hash", "figure", "precise",
                                                  "counts", "totals", "date", "words",
                                                  "short_text", "inner", "used"}));
  // A field's name found by the field itself.
  EXPECT_STREQ(fieldName(s, s.shortText), "short_text");
  EXPECT_STREQ(fieldName(s, s.counts), "counts");
  EXPECT_STREQ(fieldName(s, s.inner), "inner");
  // word is the first member of Inner and so starts where inner does; the address alone would not
  // tell the two apart.
  EXPECT_EQ(fieldName(s, s.inner.word), nullptr);  // a field of a record within
  EXPECT_EQ(fieldName(s, s.counts[1]), nullptr);
  const Sample other;
  // A field is found by being that very object in s: an equal value in another Sample does not
  // count.
  EXPECT_EQ(fieldName(s, other.flag), nullptr);
  static_assert(HasFieldList<Sample>);
  static_assert(HasFieldList<const Inner>);
  // A string is coded as a text, and the coders test for a field list before they test for a
  // string.
  static_assert(!HasFieldList<std::string>);
}

}  // namespace
}  // namespace talmor
