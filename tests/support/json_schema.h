// The JSON documents of the tests against the program's schema
// (doc/talmor.schema.json), checked by Python's jsonschema with its
// formats (tests/support/check_json_schema.py). Every test that has the
// program write a document checks it with one of these.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace talmor {

// Whether the text is a document valid under the schema; the failure's
// message holds the validator's faults, one line each.
testing::AssertionResult matchesSchema(std::string_view document);
// The same for the document in the file at `path`.
testing::AssertionResult fileMatchesSchema(const std::string& path);
// The same for the documents in the files at `paths`, all checked in one
// go (one start of the checker for many documents).
testing::AssertionResult filesMatchSchema(const std::vector<std::string>& paths);

}  // namespace talmor
