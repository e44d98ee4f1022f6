// Field lists: a record that is kept between runs or exported names its
// fields once, beside its struct, in a static member template
//
//   template <class Self, class Visitor>
//   static void fields(Self& self, Visitor& v) {
//     v("rejects", self.rejects, field::Count{});
//     ...
//   }
//
// which every walker of the record calls in the same order: the writer of
// the state (record_fields.h), its reader, which checks each value against
// the kind given with it, and the exports, which take the names. `Self` is
// the record or the record const, so that one list serves a reader and a
// writer. A field of a record type with a list of its own is walked as
// that record; a std::array field is walked element by element, with the
// kind applying to each (and, where the kind says so, to all together). A
// list whose length varies is given as field::listOf(...) or
// field::firstOf(...) (see ListField).
// An enumeration is coded as its number, with a Range of its values.
//
// The kinds say what a value read back may be; what they are measured
// against (FieldLimits) is what the reading had done where the record was
// taken. Nothing here allocates or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace talmor {

// What the values of a record read back are measured against.
struct FieldLimits {
  // The most a count may be either way (the lines read where it was kept).
  std::int64_t count = std::numeric_limits<std::int64_t>::max();
  // The most bytes a text may hold (the bytes read where it was kept).
  std::uint64_t textLength = std::numeric_limits<std::uint64_t>::max();
};

namespace field {

// Any value of the field's type (a flag, a byte, a hash).
struct Any {};
// A whole number in [low, high].
struct Range {
  std::int64_t low;
  std::int64_t high;
};
// A figure: any finite value, or with `negative` false any finite value
// not below 0.
struct Finite {
  bool negative = true;
};
// A count, kept as a whole number or a single-precision figure: a whole
// number no larger than FieldLimits::count either way, or with `negative`
// false from 0 up to it.
struct Count {
  bool negative = true;
};
// 64-bit totals of an array: any values whose sum stays in the 64-bit range.
struct Total {};
// A text no longer than FieldLimits::textLength plus `more` bytes (blanks
// that joined words), and never longer than `most`. With `joint`, the
// texts of an array field are no longer than that all together.
struct Text {
  std::uint64_t more = 0;
  std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  bool joint = false;
};

}  // namespace field

// A list field: the first `*used` items of `items` (a std::vector of
// records, texts or numbers, or of std::unique_ptr to records), the
// items after them being room kept for later ones; with `used` null, all
// of them. Written as the number of items, then each with the list's
// kind. Read back, the vector grows to hold them (a list of all its items
// is made that long) and `*used` is set; no more than `most` items, and
// no more than FieldLimits::count (each item came from a line of its own).
// `Items` and `Used` are const for a writer.
template <class Items, class Used>
struct ListField {
  Items& items;
  Used* used;
  std::uint64_t most;
};

namespace field {

// The first `used` of `items`.
template <class Items, class Used>
ListField<Items, Used> firstOf(Items& items, Used& used,
                               std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
  return {items, &used, most};
}
// All of `items`.
template <class Items>
auto listOf(Items& items, std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
  using Used = std::conditional_t<std::is_const_v<Items>, const std::size_t, std::size_t>;
  return ListField<Items, Used>{items, nullptr, most};
}

}  // namespace field

template <class T>
inline constexpr bool kIsListField = false;
template <class Items, class Used>
inline constexpr bool kIsListField<ListField<Items, Used>> = true;

// Whether `Record` has a field list.
template <class Record>
concept HasFieldList = requires(Record& record, int& visitor) {
  std::remove_const_t<Record>::fields(record, visitor);
};

// Walks the field list of `record` (or of the record const) with `visitor`.
template <class Record, class Visitor>
void walkFields(Record& record, Visitor& visitor) {
  std::remove_const_t<Record>::fields(record, visitor);
}

// The walker of fieldName(): the name of the field at `target`.
template <class Member>
struct FieldNameFinder {
  const void* target;
  const char* found = nullptr;
  template <class T, class Kind>
  void operator()(const char* name, const T& value, const Kind&) {
    if (found == nullptr && static_cast<const void*>(&value) == target &&
        std::is_same_v<T, Member>) {
      found = name;
    }
  }
};

// The name that the field list of `record` gives `member`, one of its own
// fields (found by its address, among the fields of the list itself, not
// of records within them); null for anything else.
template <class Record, class Member>
const char* fieldName(const Record& record, const Member& member) {
  FieldNameFinder<Member> finder{&member, nullptr};
  walkFields(record, finder);
  return finder.found;
}

}  // namespace talmor
