#include "log/log_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_harness.h"

namespace talmor {
namespace {

TEST(LogReader, TheCurrentLineOutlivesARefill) {
  // The main loop asks for the end of the log while a line is pending; when
  // that look refills the buffer the line lies in, the line stays as it was.
  const std::size_t size = InputFile::kDefaultBufferSize;
  const std::string pending = "+ 12:00:00  RING and more words";
  std::string log = std::string(size - pending.size() - 2, 'x') + "\n" + pending + "\n";
  // Enough after it that the refill overwrites the whole buffer.
  for (std::size_t i = 0; i < size / 100 + 1; ++i) log += std::string(99, 'y') + "\n";
  RunHarness h;
  h.openLog(log);
  h.next();
  h.next();
  LineWords& line = h.run.line();
  ASSERT_EQ(line.text(), pending);
  EXPECT_EQ(line.word(2), "12:00:00");
  EXPECT_FALSE(h.run.reader.atEnd());
  EXPECT_EQ(line.text(), pending);
  EXPECT_EQ(line.word(2), "12:00:00");
  EXPECT_EQ(line.word(3), "RING");
  EXPECT_EQ(line.word(6), "words");
  h.next();
  EXPECT_EQ(line.text(), std::string(99, 'y'));
}

}  // namespace
}  // namespace talmor
