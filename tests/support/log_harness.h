// LogHarness: the reading of a log given as a string, for the tests of the
// log layer: the log is put in a temporary file and read by a LogReader
// whose listener records what it heard (RecordingListener), with a scripted
// console for the Esc poll. Nothing of the analysis or of a run is made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/line_words.h"
#include "log/log_reader.h"
#include "log/read_listener.h"
#include "platform/open_files.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace talmor {

// What a reader's listener heard, in order.
struct HeardLines {
  struct Line {
    std::int32_t counter;
    std::string text;
    bool foreign;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;            // lineRead(), with a copy of each line's text
  std::vector<std::int32_t> counted;  // lineCounted()
  int stops = 0;                      // stopped()
};

// A listener that keeps all it hears in a HeardLines owned by the test.
class RecordingListener final : public ReadListener {
 public:
  explicit RecordingListener(HeardLines& heard) : heard_(heard) {}
  void lineRead(std::int32_t counter, const LineWords& line, bool foreign) override {
    heard_.lines.push_back({counter, std::string(line.text()), foreign});
  }
  void lineCounted(std::int32_t counter) override { heard_.counted.push_back(counter); }
  void stopped() override { ++heard_.stops; }

 private:
  HeardLines& heard_;
};

class LogHarness {
 public:
  // Writes `log` as the file LOG and opens it to be read from byte `from`;
  // throws what the reader's open throws.
  explicit LogHarness(std::string_view log, std::uint64_t from = 0);
  ~LogHarness() { reader.close(); }
  LogHarness(const LogHarness&) = delete;
  LogHarness& operator=(const LogHarness&) = delete;

  void next() { reader.next(); }
  LineWords& line() { return reader.line(); }
  // The texts of the lines the reader hands out until atEnd().
  std::vector<std::string> readAll();

  TempDirectory directory;
  ScriptedConsole console;
  OpenFiles openFiles;
  HeardLines heard;
  LogReader<RecordingListener> reader{console, heard};
};

}  // namespace talmor
