/*
 * Puts a run into a chosen state, calls ErrorReport::handle on it and checks what is left: the
 * lines handed to the console, the screen's cells, TALMOR.ERR, the report file and the notices.
 * The fixture fills in the run's settings by hand, so that most expected lines can be written out
 * in full. Free memory figures differ from run to run and are compared by shape. Tests that need a
 * fresh log or report for each case build a harness inside the loop. The last test checks the
 * choice of kind by code alone.
 */
#include "app/error_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "support/run_harness.h"

namespace talmor {
namespace {

using Lines = std::vector<std::string>;

// Digit runs replaced by "9", so that lines with memory figures can be
// compared by their form.
std::string shape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      // A digit is skipped when the output already ends in '9', so "1048576" and "11" both become
      // "9", whatever their length.
      if (out.empty() || out.back() != '9') out.push_back('9');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splits at each CR LF and drops the pair: "a\r\n\r\n" gives "a" and "", and empty text gives no
// lines. Text after the last pair fails the test, but the lines before it are still returned for
// comparison.
Lines splitCrLf(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

class ErrorReportTest : public testing::Test {
 protected:
  ErrorReportTest() {
    talmor::Run& run = h.run;
    run.reportDate = "05-Jan-1996";
    run.options.commandLine = "/LOG=NONE.LOG /NB";
    run.paths.mailerDirectory = h.directory + "/";
    run.paths.mailerDirectoryText = h.directory;
    run.paths.inputLogPath = h.directory + "/NONE.LOG";
    run.paths.reportPath = h.directory + "/TALMOR.LOG";
    // What the failure interrupts: the window in the reading colours.
    h.screen.setColour(2, 0);
    // Leaves text and the cursor away from the top, so that a handler that wrote without clearing
    // the screen would fail expectScreen.
    h.screen.locate(10, 5);
    h.screen.write("Processing");
  }

  Lines messages() const {
    Lines lines;
    for (const auto& [stream, line] : h.console.messages) {
      // A line on the wrong stream is reported here and still returned, so that the comparison of
      // the texts runs as well.
      EXPECT_EQ(stream, MessageStream::Err) << line;
      lines.push_back(line);
    }
    return lines;
  }

  // The screen rows from row 1 as the lines fill them: a line longer than
  // a row goes on in the next; blanks after each line and after the last.
  void expectScreen(const Lines& lines) {
    std::string cells;
    for (const std::string& line : lines) {
      cells += line;
      // Pads to the next row start beyond the text: an empty line at cell 80 ends at cell 160, and
      // a line of exactly 80 characters is expected to have a blank row after it. Scrolling is not
      // modelled, so the rows must fit on the screen.
      cells.resize((cells.size() / 80 + 1) * 80, ' ');
    }
    cells.resize(cells.size() + 80, ' ');
    for (std::size_t row = 0; row * 80 < cells.size(); ++row) {
      EXPECT_EQ(h.rowText(static_cast<int>(row) + 1), cells.substr(row * 80, 80))
          << "row " << row + 1;
    }
  }

  RunHarness h;
};

TEST_F(ErrorReportTest, NamedCasesShowTheirScreenAndWriteNoReportFile) {
  const std::string dir = h.directory;
  const Lines notFound = {
      "Oh No! The File or path was not found!",
      "",
      "Please check command line switches and FD environment variable.",
      "",
      "          Date: 05-Jan-1996  12:34:56",
      "    FD Log Dir: " + dir,
      "      Switches: /LOG=NONE.LOG /NB",
      "     Input Log: " + dir + "/NONE.LOG",
      "   Output File: " + dir + "/TALMOR.LOG",
  };
  const Lines invalidName = {
      "Oh No! An Invalid file name has been supplied!",
      "",
      "Please check command line switches and FD environment variable.",
      "",
      "          Date: 05-Jan-1996  12:34:56",
      "",
      " Error Message: " + dir,
      "",
      "      Switches: /LOG=NONE.LOG /NB",
      "     Input Log: " + dir + "/NONE.LOG",
      "   Output File: " + dir + "/TALMOR.LOG",
  };
  const Lines notReady = {"Oh No! The Disk drive was not ready!"};
  struct Case {
    int code;
    const Lines& lines;
  };
  // These five codes cover the three kinds for which show() returns before it reaches
  // writeErrorFile.
  const Case cases[] = {{53, notFound},    {76, notFound}, {64, invalidName},
                        {75, invalidName}, {71, notReady}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // One harness serves all the cases and its console goes on collecting, so the lines of the
    // case before must go first.
    h.console.messages.clear();
    ErrorReport::handle(h.run, c.code);
    EXPECT_EQ(messages(), c.lines);
    expectScreen(c.lines);
    EXPECT_FALSE(h.fileExists("TALMOR.ERR"));
  }
}

TEST_F(ErrorReportTest, UnexpectedFailureReplacesTheReportFile) {
  const std::string previous = "the report of an earlier run\r\n";
  h.writeFile("TALMOR.LOG", previous);
  h.openLog("first line\r\n+ 12:00:00  second line\r\n");
  // The run is not marked complete, so endReport abandons this text and the earlier report must
  // survive unchanged.
  h.run.report.writeLine("written before the failure");
  // Two reads make the second line the current one, which gives both the line number 2 and the log
  // text expected below.
  h.next();
  h.next();
  // Longer than the new error file, so that a tail of the old content would show if the file were
  // overwritten without being cut short.
  h.writeFile("TALMOR.ERR", std::string(5000, 'o') + "\r\n");
  // Different from the window's 2 on 0, so that the attributes checked below can only come from
  // the restored colours.
  h.run.savedForeground = 3;
  h.run.savedBackground = 1;

  ErrorReport::handle(h.run, 11);  // a code of no failure the program expects

  const std::string dir = h.directory;
  const Lines screen = {
      "Oh No! An Unexpected Error has occured!!",
      "",
      "Error Code: 11 occured on processing Log line 2 :",
      "+ 12:00:00  second line",
      "",
      "          Date: 05-Jan-1996  12:34:56",
      "    FD Log Dir: " + dir,
      "      Switches: /LOG=NONE.LOG /NB",
      "     Input Log: " + dir + "/FD.LOG",
      "   Output File: " + dir + "/TALMOR.LOG",
      "",
      " Free  String = 9 b  Free non-string array = 9 b  Free stack = 9 ",
      "",
      "       Please Report this error to:  Jorin Vask",
      "                                     FidoNet  9:999/99",
      "                                     Internet vask@example.com",
      "",
      "This information will be found in file '" + dir + "/TALMOR.ERR'",
      "So that you can easily post it to me. ",
      "If you can, can you please send the Log file you are processing too.      ",
      "",
      " TA! :)",
  };
  Lines shown = messages();
  ASSERT_EQ(shown.size(), screen.size());
  const std::string freeLine = shown[11];
  shown[11] = shape(shown[11]);
  EXPECT_EQ(shown, screen);
  Lines onScreen = screen;
  onScreen[11] = freeLine;
  expectScreen(onScreen);
  EXPECT_EQ(h.screen.attrAt(1, 1), makeAttribute(3, 1));
  EXPECT_EQ(h.screen.attrAt(25, 80), makeAttribute(3, 1));
  EXPECT_EQ(h.screen.attribute(), makeAttribute(3, 1));

  Lines file = splitCrLf(h.readFile("TALMOR.ERR"));
  const Lines expected = {
      "Oh No! An Unexpected Error has occured!!",
      "",
      "Error Code: 11 occured on processing Log line 2 :",
      "+ 12:00:00  second line",
      "",
      "          Date: 05-Jan-1996  12:34:56",
      "    FD Log Dir: " + dir,
      "      Switches: /LOG=NONE.LOG /NB",
      "     Input Log: " + dir + "/FD.LOG",
      "   Output File: " + dir + "/TALMOR.LOG",
      "",
      " Free String = 9 b  Free non-string array = 9 b  Free stack = 9 ",
      "",
      "       Please Report this error to:  Jorin Vask ",
      "                                     FidoNet  9:999/99",
      "                                     Internet vask@example.com",
      "",
      "* If you can please send the Log file you are processing.",
      "",
  };
  // The count must be right before index 11 is read. " Free  String" with its two blanks is 13
  // characters long, so substr(13) starts at " =" and the figures are compared without the
  // differing label.
  ASSERT_EQ(file.size(), expected.size());
  // The same figures on the screen and in the file.
  EXPECT_EQ(file[11], " Free String" + freeLine.substr(13));
  file[11] = shape(file[11]);
  EXPECT_EQ(file, expected);

  // Both files closed; the partial report is dropped and the earlier one
  // stays, as the notice says.
  EXPECT_FALSE(h.run.report.isOpen());
  EXPECT_EQ(h.readFile("TALMOR.LOG"), previous);
  EXPECT_EQ(h.console.notices,
            Lines{"Talmor: the previous report " + dir + "/TALMOR.LOG was kept"});
}

TEST_F(ErrorReportTest, TheReportEndsByWhatItHolds) {
  struct Case {
    bool previous;  // an earlier run's report at the name
    bool complete;  // the closing screen copy written
    std::string left;
    std::string notice;
  };
  const std::string earlier = "earlier\r\n";
  const std::string written = "written\r\n";
  const std::string name = h.path("TALMOR.LOG");
  const Case cases[] = {
      {true, true, written, ""},
      {false, true, written, ""},
      {true, false, earlier, "Talmor: the previous report " + name + " was kept"},
      {false, false, "", "Talmor: no report was written to " + name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.previous) + std::to_string(c.complete));
    RunHarness run;
    if (c.previous) run.writeFile("TALMOR.LOG", earlier);
    run.openLog("");
    run.run.report.writeLine("written");
    run.run.reportComplete = c.complete;
    // handle() settles the report before it looks at the code, so the kind of failure has no part
    // in the outcome.
    ErrorReport::handle(run.run, kCodeDeviceIo);
    EXPECT_FALSE(run.run.report.isOpen());
    // An empty `left` means that no file may exist at the name; readFile is then expected to give
    // an empty string.
    EXPECT_EQ(run.fileExists("TALMOR.LOG"), !c.left.empty());
    EXPECT_EQ(run.readFile("TALMOR.LOG"), c.left);
    const std::string logged = run.path("TALMOR.LOG");
    Lines expected;
    if (!c.notice.empty()) {
      std::string notice = c.notice;
      // The table was built with the fixture's path, but each case runs in a harness of its own,
      // so that harness's path is put in.
      notice.replace(notice.find(name), name.size(), logged);
      expected.push_back(notice);
    }
    EXPECT_EQ(run.console.notices, expected);
  }
}

// A log line of any length shows as at most its first 1,000 characters and
// "...", in the failure screen's lines and in TALMOR.ERR alike.
TEST(ErrorReportLogLine, LongLinesAreCut) {
  struct Case {
    std::size_t length;
    std::string shown;
  };
  // Characters that tell their place: a cut in the wrong place shows.
  auto text = [](std::size_t length) {
    std::string line;
    // The 1,000th character is 'l' (999 % 26 is 11) and the next is 'm', so a cut that is off by
    // one changes the text.
    for (std::size_t i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + i % 26));
    return line;
  };
  // 1,000 is the greatest length shown whole; 1,001 loses one character and gains three dots,
  // 1,003 in all.
  const Case cases[] = {
      {0, ""},
      {999, text(999)},
      {1000, text(1000)},
      {1001, text(1000) + "..."},
      {std::size_t{16} << 20, text(1000) + "..."},
  };
  for (const Case& c : cases) {
    RunHarness h;
    h.openLog(text(c.length) + "\r\n");
    h.next();
    ErrorReport::handle(h.run, kCodeOutOfStringSpace);
    // The log line is the fourth, after the heading, a blank and the code line, on the screen and
    // in the file alike.
    ASSERT_GT(h.console.messages.size(), 3u);
    EXPECT_EQ(h.console.messages[3].second, c.shown) << c.length;
    const Lines file = splitCrLf(h.readFile("TALMOR.ERR"));
    ASSERT_GT(file.size(), 3u);
    EXPECT_EQ(file[3], c.shown) << c.length;
  }
}

TEST_F(ErrorReportTest, BeforeThePathsTheReportFileGoesToTheCurrentDirectory) {
  talmor::Run& run = h.run;
  // Undoes the constructor's paths. With an empty mailer directory the error file's name is the
  // bare "TALMOR.ERR".
  run.paths = MailerPaths();
  run.reportDate.clear();
  const std::filesystem::path before = std::filesystem::current_path();
  // The bare name is resolved against the process's current directory, which is moved for the call
  // and put back afterwards so that later tests start where they expect.
  std::filesystem::current_path(h.directory);
  ErrorReport::handle(run, kCodeOverflow);
  std::filesystem::current_path(before);

  const Lines shown = messages();
  ASSERT_EQ(shown.size(), 22u);
  EXPECT_EQ(shown[2], "Error Code: 6 occured on processing Log line 0 :");
  EXPECT_EQ(shown[3], "");
  // The empty date leaves three blanks: one after the colon and the two that stand before the
  // time.
  EXPECT_EQ(shown[5], "          Date:   12:34:56");
  EXPECT_EQ(shown[6], "    FD Log Dir: ");
  EXPECT_EQ(shown[7], "      Switches: /LOG=NONE.LOG /NB");
  EXPECT_EQ(shown[8], "     Input Log: ");
  EXPECT_EQ(shown[9], "   Output File: ");
  EXPECT_EQ(shown[17], "This information will be found in file 'TALMOR.ERR'");
  const Lines file = splitCrLf(h.readFile("TALMOR.ERR"));
  ASSERT_EQ(file.size(), 19u);
  EXPECT_EQ(file[2], shown[2]);
}

TEST_F(ErrorReportTest, ReportFileThatCannotBeWrittenIsNoticedAfterTheScreen) {
  // The missing directory makes creating the file fail. All 22 lines have been shown by then, and
  // no report was opened, so this notice is the only one.
  h.run.paths.mailerDirectory = h.directory + "/nodir/";
  ErrorReport::handle(h.run, kCodeDiskFull);
  EXPECT_EQ(messages().size(), 22u);
  EXPECT_EQ(h.console.notices,
            Lines{"Talmor: cannot write " + h.directory +
                  "/nodir/TALMOR.ERR: " + std::strerror(ENOENT)});
}

TEST(ErrorReportKinds, ByCode) {
  struct Case {
    int code;
    FailureKind kind;
  };
  // Plain numbers, so that a changed constant is noticed. 70 and 72 stand on either side of 71 and
  // must still fall to the default.
  const Case cases[] = {
      {53, FailureKind::NotFound},     {76, FailureKind::NotFound},
      {64, FailureKind::InvalidName},  {75, FailureKind::InvalidName},
      {71, FailureKind::DiskNotReady}, {5, FailureKind::Unexpected},
      {55, FailureKind::Unexpected},   {70, FailureKind::Unexpected},
      {72, FailureKind::Unexpected},   {0, FailureKind::Unexpected},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorReport::kindOf(c.code), c.kind) << c.code;
}

}  // namespace
}  // namespace talmor
