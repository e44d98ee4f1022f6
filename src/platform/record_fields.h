// FieldWriter and FieldReader: a record with a field list (field_list.h)
// written into a RecordWriter and read back from a RecordReader, field by
// field in the list's order, in the forms of record_coding.h: a flag, a
// byte (or a character of a text kept in place, as its byte), 32- and
// 64-bit whole numbers, single- and double-precision figures, texts,
// enumerations as 32-bit numbers; arrays element by element, lists
// (ListField) as their number of items and the items, records of their
// own as their fields.
//
// The reader checks every value against the kind the list gives with it,
// measured against the FieldLimits it was made with, and marks the
// RecordReader failed at the first that does not fit (a text is refused
// before it is copied); the values it read are then of no use. A record
// whose fields must agree with each other as well has a member
// `bool consistent() const`, which the reader asks once the record is
// read. Neither throws but std::bad_alloc (a text's room).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/field_list.h"
#include "platform/record_coding.h"

namespace talmor {

namespace field_coding {

// An item of a list: a record, or the record a pointer holds.
template <class T>
T& item(T& value) {
  return value;
}
template <class T>
T& item(const std::unique_ptr<T>& value) {
  return *value;
}
template <class T>
T& item(std::unique_ptr<T>& value) {
  return *value;
}

}  // namespace field_coding

class FieldWriter {
 public:
  explicit FieldWriter(RecordWriter& out) : out_(out) {}

  // Writes the fields of `record`.
  template <class Record>
  void record(const Record& record) {
    walkFields(record, *this);
  }

  template <class T, class Kind>
  void operator()(const char* /*name*/, const T& value, const Kind& kind) {
    write(value, kind);
  }

 private:
  template <class T, class Kind>
  void write(const T& value, const Kind& kind) {
    if constexpr (HasFieldList<T>) {
      record(value);
    } else if constexpr (kIsListField<T>) {
      const std::size_t used = value.used != nullptr ? *value.used : value.items.size();
      out_.u64(used);
      for (std::size_t i = 0; i < used; ++i) write(field_coding::item(value.items[i]), kind);
    } else if constexpr (std::is_enum_v<T>) {
      out_.i32(static_cast<std::int32_t>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
      out_.flag(value);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
      out_.u8(value);
    } else if constexpr (std::is_same_v<T, char>) {
      out_.u8(static_cast<std::uint8_t>(value));
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      out_.i32(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      out_.u32(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      out_.i64(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
      out_.u64(value);
    } else if constexpr (std::is_same_v<T, float>) {
      out_.f32(value);
    } else if constexpr (std::is_same_v<T, double>) {
      out_.f64(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      out_.text(value);
    } else {
      for (const auto& element : value) write(element, kind);
    }
  }

  RecordWriter& out_;
};

class FieldReader {
 public:
  FieldReader(RecordReader& in, const FieldLimits& limits) : in_(in), limits_(limits) {}

  // Reads the fields of `record` (see the header's note on failure).
  template <class Record>
  void record(Record& record) {
    walkFields(record, *this);
    // Asked only of fields each within its range.
    if constexpr (requires { record.consistent(); }) {
      if (in_.ok() && !record.consistent()) in_.fail();
    }
  }

  // `value` is a field of the record, or a ListField made for the walk.
  template <class T, class Kind>
  void operator()(const char* /*name*/, T&& value, const Kind& kind) {
    using Value = std::remove_cvref_t<T>;
    if constexpr (requires { value.size(); value[0]; } && !std::is_same_v<Value, std::string>) {
      readArray(value, kind);
    } else {
      read(value, kind);
    }
  }

 private:
  // The most a text of this kind may hold.
  std::uint64_t textRoom(const field::Text& kind) const {
    const std::uint64_t room = limits_.textLength > UINT64_MAX - kind.more
                                   ? UINT64_MAX
                                   : limits_.textLength + kind.more;
    return room < kind.most ? room : kind.most;
  }

  template <class T, std::size_t N, class Kind>
  void readArray(std::array<T, N>& values, const Kind& kind) {
    for (T& value : values) read(value, kind);
    if constexpr (std::is_same_v<Kind, field::Total>) {
      std::int64_t sum = 0;
      for (const T value : values) {
        if (__builtin_add_overflow(sum, value, &sum)) in_.fail();
      }
    } else if constexpr (std::is_same_v<Kind, field::Text>) {
      if (kind.joint) {
        std::uint64_t length = 0;
        for (const std::string& value : values) length += value.size();
        if (length > textRoom(kind)) in_.fail();
      }
    }
  }

  template <class Items, class Used, class Kind>
  void readList(const ListField<Items, Used>& list, const Kind& kind) {
    const std::uint64_t size = in_.u64();
    const auto lines = static_cast<std::uint64_t>(limits_.count < 0 ? 0 : limits_.count);
    if (!in_.ok() || size > list.most || size > lines) {
      in_.fail();
      return;
    }
    const auto count = static_cast<std::size_t>(size);
    if (list.used == nullptr) list.items.resize(count);
    using Item = typename Items::value_type;
    while (list.items.size() < count) {
      if constexpr (requires { typename Item::element_type; }) {
        list.items.push_back(std::make_unique<typename Item::element_type>());
      } else {
        list.items.emplace_back();
      }
    }
    if constexpr (requires { typename Item::element_type; }) {
      // A list of all its items made that long holds a record in each.
      for (Item& item : list.items) {
        if (item == nullptr) item = std::make_unique<typename Item::element_type>();
      }
    }
    if (list.used != nullptr) *list.used = count;
    for (std::size_t i = 0; i < count && in_.ok(); ++i) read(field_coding::item(list.items[i]), kind);
  }

  template <class T, class Kind>
  void read(T& value, const Kind& kind) {
    if constexpr (HasFieldList<T>) {
      record(value);
    } else if constexpr (kIsListField<T>) {
      readList(value, kind);
    } else if constexpr (std::is_same_v<T, std::string>) {
      static_assert(std::is_same_v<Kind, field::Text>, "a text field has a text's kind");
      in_.text(value, textRoom(kind));
    } else {
      if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(in_.i32());
      } else if constexpr (std::is_same_v<T, bool>) {
        value = in_.flag();
      } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        value = in_.u8();
      } else if constexpr (std::is_same_v<T, char>) {
        value = static_cast<char>(in_.u8());
      } else if constexpr (std::is_same_v<T, std::int32_t>) {
        value = in_.i32();
      } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        value = in_.u32();
      } else if constexpr (std::is_same_v<T, std::int64_t>) {
        value = in_.i64();
      } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        value = in_.u64();
      } else if constexpr (std::is_same_v<T, float>) {
        value = in_.f32();
      } else if constexpr (std::is_same_v<T, double>) {
        value = in_.f64();
      } else {
        static_assert(std::is_same_v<T, void>, "a field of a type the state does not code");
      }
      if (!fits(value, kind)) {
        in_.fail();
        value = T{};
      }
    }
  }

  template <class T, class Kind>
  bool fits(const T& value, const Kind& kind) const {
    if constexpr (std::is_same_v<Kind, field::Any> || std::is_same_v<Kind, field::Total>) {
      return true;
    } else if constexpr (std::is_same_v<Kind, field::Range>) {
      if constexpr (std::is_enum_v<T>) {
        const auto number = static_cast<std::int64_t>(value);
        return number >= kind.low && number <= kind.high;
      } else {
        static_assert(std::is_integral_v<T>, "a range is of whole numbers");
        return !std::cmp_less(value, kind.low) && !std::cmp_greater(value, kind.high);
      }
    } else if constexpr (std::is_same_v<Kind, field::Finite>) {
      static_assert(std::is_floating_point_v<T>, "a figure is a floating-point value");
      return std::isfinite(value) && (kind.negative || value >= 0);
    } else if constexpr (std::is_same_v<Kind, field::Count>) {
      if constexpr (std::is_floating_point_v<T>) {
        return std::isfinite(value) && std::trunc(value) == value &&
               std::fabs(double(value)) <= double(limits_.count) && (kind.negative || value >= 0);
      } else {
        static_assert(std::is_signed_v<T>, "a count is signed");
        return value >= (kind.negative ? -limits_.count : 0) && value <= limits_.count;
      }
    } else {
      static_assert(std::is_same_v<Kind, void>, "a kind of no known check");
      return false;
    }
  }

  RecordReader& in_;
  FieldLimits limits_;
};

}  // namespace talmor
