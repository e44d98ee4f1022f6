// SavedNodeTable: a node table in the form NodeTable::save() lays it out,
// as plain values that a test may set to anything (a value no reading
// leaves, a count of rows that does not match them) and write again, to
// see what NodeTable::load() makes of it. The rows are written by the
// state's FieldWriter from NodeRow::fields, as the table writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nodes/node_table.h"
#include "platform/record_coding.h"
#include "platform/record_fields.h"

namespace talmor {

struct SavedNodeTable {
  std::vector<std::string> dates;
  std::uint64_t rowCount = 0;  // as written: rows.size() unless a test sets it
  std::vector<std::pair<std::string, NodeRow>> rows;
  bool unknownUsed = false;
  NodeRow unknown;

  // The rows and dates of `table` (its rows with an address in their
  // listed order).
  static SavedNodeTable of(const NodeTable& table) {
    SavedNodeTable saved;
    saved.dates = table.dates();
    for (const NodeListing& listing : table.sorted()) {
      if (listing.address == NodeTable::kUnknownAddress) {
        saved.unknownUsed = true;
        saved.unknown = *listing.row;
      } else {
        saved.rows.emplace_back(std::string(listing.address), *listing.row);
      }
    }
    saved.rowCount = saved.rows.size();
    return saved;
  }

  // The bytes, appended to `out`.
  void write(RecordWriter& out) const {
    out.u64(dates.size());
    for (const std::string& date : dates) out.text(date);
    out.u64(rowCount);
    FieldWriter fields(out);
    for (const auto& [address, row] : rows) {
      out.text(address);
      fields.record(row);
    }
    out.flag(unknownUsed);
    if (unknownUsed) fields.record(unknown);
  }

  std::string bytes() const {
    std::string written;
    RecordWriter out(written);
    write(out);
    return written;
  }
};

}  // namespace talmor
