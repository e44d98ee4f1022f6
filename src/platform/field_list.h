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
// kind applying to each (and, where the kind says so, to all together).
//
// The kinds say what a value read back may be; what they are measured
// against (FieldLimits) is what the reading had done where the record was
// taken. Nothing here allocates or throws.
#pragma once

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
// A single-precision figure: any finite value.
struct Finite {};
// A count kept as a single-precision figure: a whole number no larger than
// FieldLimits::count either way.
struct Count {};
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
