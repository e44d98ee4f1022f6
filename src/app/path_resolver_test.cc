/*
 * Checks how PathResolver::resolve turns the options and the NAME=value environment entries into
 * the paths held by MailerPaths. Each test runs a table of cases, and each case builds its own
 * options, paths, screen and console, so no case sees what another left. Where the FD directory is
 * needed and missing, a ProgramEnd with status 2 is expected, with the message on both console and
 * screen; otherwise resolve must return, and the paths it filled in are compared.
 */
#include "app/path_resolver.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "app/options.h"
#include "failure/run_end.h"
#include "platform/text_screen.h"
#include "support/scripted_console.h"

namespace talmor {
namespace {

// Columns count from 1. Only trailing spaces are cut, so the indented message lines keep their
// leading spaces and a blank row compares equal to an empty string.
std::string rowText(TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    text.push_back(static_cast<char>(screen.charAt(row, column)));
  }
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

TEST(PathResolver, NamesAndDirectories) {
  struct Case {
    std::string fd, logName, outputName, bbs, node;
    // The directory is the FD value with a closing separator, in its own case; directoryText is
    // the value exactly as set. The log and report paths come out in upper case when joined to it:
    // c:\fd gives C:\FD\FD.LOG.
    std::string directory, directoryText, log, report, bbsDirectory;
  };
  // X:Y counts as a path because a single letter stands before the colon, while AB:C is a plain
  // name and becomes C:\FD\AB:C. The separator added suits the value: /srv/fido/fd gains a slash,
  // /srv\fd with both kinds gains a backslash, and a value that already ends in one gains nothing.
  // Node 12 turns the made name into TALMOR12.LOG, but a given REPORT.TXT takes no node.
  const Case cases[] = {
      {"C:\\FD", "FD.LOG", "", "", "",
       "C:\\FD\\", "C:\\FD", "C:\\FD\\FD.LOG", "C:\\FD\\TALMOR.LOG", ""},
      {"C:\\FD\\", "FD.LOG", "", "", "",
       "C:\\FD\\", "C:\\FD\\", "C:\\FD\\FD.LOG", "C:\\FD\\TALMOR.LOG", ""},
      {"c:\\fd", "FD.LOG", "", "", "",
       "c:\\fd\\", "c:\\fd", "C:\\FD\\FD.LOG", "C:\\FD\\TALMOR.LOG", ""},
      {"C:\\FD", "FD.OLD", "", "", "",
       "C:\\FD\\", "C:\\FD", "C:\\FD\\FD.OLD", "C:\\FD\\TALMOR.LOG", ""},
      {"C:\\FD", ".\\FD.LOG", "", "", "",
       "C:\\FD\\", "C:\\FD", ".\\FD.LOG", "C:\\FD\\TALMOR.LOG", ""},
      {"C:\\FD", "D:FD.LOG", "D:OUT.TXT", "", "",
       "C:\\FD\\", "C:\\FD", "D:FD.LOG", "D:OUT.TXT", ""},
      {"C:\\FD", "X:Y", "", "", "",
       "C:\\FD\\", "C:\\FD", "X:Y", "C:\\FD\\TALMOR.LOG", ""},
      {"C:\\FD", "AB:C", "", "", "",
       "C:\\FD\\", "C:\\FD", "C:\\FD\\AB:C", "C:\\FD\\TALMOR.LOG", ""},
      {"C:\\FD", "", "", "", "1",
       "C:\\FD\\", "C:\\FD", "C:\\FD\\FD.LOG", "C:\\FD\\TALMOR1.LOG", ""},
      {"C:\\FD", "FD.LOG", "REPORT.TXT", "", "1",
       "C:\\FD\\", "C:\\FD", "C:\\FD\\FD.LOG", "C:\\FD\\REPORT.TXT", ""},
      {"C:\\FD", "FD.LOG", "", "C:\\BBS", "12",
       "C:\\FD\\", "C:\\FD", "C:\\FD\\FD.LOG", "C:\\FD\\TALMOR12.LOG", "C:\\BBS\\"},
      {"C:\\FD", "FD.LOG", "", "C:\\BBS\\", "",
       "C:\\FD\\", "C:\\FD", "C:\\FD\\FD.LOG", "C:\\FD\\TALMOR.LOG", "C:\\BBS\\"},
      {"/srv/fido/fd", "FD.LOG", "", "/SRV/BBS", "",
       "/srv/fido/fd/", "/srv/fido/fd", "/SRV/FIDO/FD/FD.LOG",
       "/SRV/FIDO/FD/TALMOR.LOG", "/SRV/BBS/"},
      {"/srv/fido/fd/", "LOGS/FD.LOG", "/TMP/R.TXT", "/SRV/BBS/", "",
       "/srv/fido/fd/", "/srv/fido/fd/", "LOGS/FD.LOG", "/TMP/R.TXT", "/SRV/BBS/"},
      {"/srv\\fd", "FD.LOG", "", "C:/BBS\\X", "",
       "/srv\\fd\\", "/srv\\fd", "/SRV\\FD\\FD.LOG", "/SRV\\FD\\TALMOR.LOG",
       "C:/BBS\\X\\"},
  };
  for (const Case& c : cases) {
    Options options;
    options.logName = c.logName;
    options.outputName = c.outputName;
    options.bbsDirectory = c.bbs;
    options.nodeText = c.node;
    MailerPaths paths;
    TextScreen screen;
    ScriptedConsole console;
    // An unrelated entry stands before FD, so the lookup has to pass over it.
    PathResolver::resolve(options, {"PATH=/usr/bin", "FD=" + c.fd}, paths,
                          screen, console);
    // All rows share the checks below, so the label is what tells a failing row from the others.
    const std::string label = c.fd + " " + c.logName;
    EXPECT_EQ(paths.mailerDirectory, c.directory) << label;
    EXPECT_EQ(paths.mailerDirectoryText, c.directoryText) << label;
    EXPECT_EQ(paths.inputLogPath, c.log) << label;
    EXPECT_EQ(paths.reportPath, c.report) << label;
    EXPECT_EQ(paths.bbsDirectory, c.bbsDirectory) << label;
    EXPECT_TRUE(console.messages.empty()) << label;
  }
}

TEST(PathResolver, TheReportPathInTheSpellingTyped) {
  struct Case {
    // The output name comes in two spellings, the upper-case one that makes reportPath and the
    // typed one that makes reportPathTyped.
    std::string fd, outputName, outputNameTyped, node;
    std::string report, reportTyped;
  };
  // In the first row /srv/Fido and old.txt give /SRV/FIDO/OLD.TXT for reportPath and
  // /srv/Fido/old.txt for reportPathTyped, so both the directory and the name keep their typed
  // case in the second.
  const Case cases[] = {
      {"/srv/Fido", "OLD.TXT", "old.txt", "", "/SRV/FIDO/OLD.TXT", "/srv/Fido/old.txt"},
      {"/srv/fido", "/TMP/OLD.TXT", "/tmp/Old.txt", "", "/TMP/OLD.TXT", "/tmp/Old.txt"},
      {"/srv/fido", ".\\R.TXT", ".\\r.txt", "1", ".\\R.TXT", ".\\r.txt"},
      // The names the program makes stay upper case.
      {"/srv/fido", "", "", "", "/SRV/FIDO/TALMOR.LOG", "/srv/fido/TALMOR.LOG"},
      {"/srv/fido", "", "", "ab", "/SRV/FIDO/TALMORAB.LOG", "/srv/fido/TALMORAB.LOG"},
      // A spelling that is not that of the name is not used.
      {"/srv/fido", "OLD.TXT", "new.txt", "", "/SRV/FIDO/OLD.TXT", "/srv/fido/OLD.TXT"},
  };
  for (const Case& c : cases) {
    Options options;
    options.outputName = c.outputName;
    options.outputNameTyped = c.outputNameTyped;
    options.nodeText = c.node;
    // The node is put in upper case before resolve sees it, so "ab" yields TALMORAB.LOG in both
    // spellings; a digit such as "1" stays as it is.
    for (char& ch : options.nodeText) ch = static_cast<char>(std::toupper(ch));
    MailerPaths paths;
    TextScreen screen;
    ScriptedConsole console;
    PathResolver::resolve(options, {"FD=" + c.fd}, paths, screen, console);
    EXPECT_EQ(paths.reportPath, c.report) << c.outputNameTyped;
    EXPECT_EQ(paths.reportPathTyped, c.reportTyped) << c.outputNameTyped;
  }
}

TEST(PathResolver, FirstFdEntryBeforeTheEnd) {
  struct Case {
    std::vector<std::string> environment;
    std::string directory;  // empty: the variable is missing
  };
  // The name must match exactly and in upper case: FDX, XFD and fd are passed over, and so is an
  // FD with no equals sign. The first match wins, so /A beats /B. An empty string ends the list,
  // which is why the FD=/B behind it is not found.
  const Case cases[] = {
      {{"FDX=/A", "FD=/B"}, "/B/"},
      {{"fd=/A", "XFD=/C", "FD=/B"}, "/B/"},
      {{"FD=/A", "FD=/B"}, "/A/"},
      {{"PATH=/X", "", "FD=/B"}, ""},
      {{"FD", "FDX=/A"}, ""},
      // An empty value counts as not set, also before another entry.
      {{"FD="}, ""},
      {{"PATH=/X", "FD=", "FD=/B"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The options stay at their defaults, and these have to depend on FD, or the rows without it
    // would not end with status 2.
    Options options;
    MailerPaths paths;
    TextScreen screen;
    ScriptedConsole console;
    // Stays -1 unless ProgramEnd is caught, which tells a normal return from an ended run.
    int status = -1;
    try {
      PathResolver::resolve(options, c.environment, paths, screen, console);
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    if (c.directory.empty()) {
      EXPECT_EQ(status, 2) << c.environment.size();
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(paths.mailerDirectory, c.directory);
    }
  }
}

// An FD variable with an empty value is taken as missing. Where either
// name would be placed in the mailer directory the run ends.
TEST(PathResolver, MissingFdClearsTheScreenAndEndsUnlessBothNamesArePaths) {
  // Line i is expected as console message i and on screen row i + 1, so the blank lines count too.
  const std::vector<std::string> lines = {
      "Oh No! FD environment variable has not been set!",
      "",
      "       Typically you should have 'FD=C:\\FD' in your AUTOEXEC.BAT",
      "       Please read the FrontDoor documentation for help.",
      "",
      "       OR you may use the /LOG and /OUT switch with full paths.",
      "",
      "Ending Talmor! 2.11    :(",
  };
  // In each pair at least one name is no path: the log in some, the report in others, both in the
  // first. Either one alone must end the run.
  const struct {
    const char* logName;
    const char* outputName;
  } names[] = {{"FD.LOG", ""}, {"C:\\FD\\FD.LOG", ""}, {"C:\\FD\\FD.LOG", "OUT.TXT"},
               {"FD.LOG", "/FD/OUT.TXT"}, {"", "/FD/OUT.TXT"}, {"AB:C", "/FD/OUT.TXT"}};
  // FD absent and FD set to nothing must give the same result, so every pair of names runs against
  // both.
  const std::vector<std::string> environments[] = {{"PATH=/usr/bin"}, {"PATH=/usr/bin", "FD="}};
  for (const auto& name : names) {
    for (const std::vector<std::string>& environment : environments) {
      Options options;
      options.logName = name.logName;
      options.outputName = name.outputName;
      MailerPaths paths;
      TextScreen screen;
      // Row 12 lies below the eight message rows, so this text can only disappear if the screen is
      // cleared.
      screen.locate(12, 5);
      screen.write("left over");
      ScriptedConsole console;
      int status = -1;
      try {
        PathResolver::resolve(options, environment, paths, screen, console);
      } catch (const ProgramEnd& end) {
        status = end.status;
      }
      const std::string label = environment.back() + " " + name.logName + " " + name.outputName;
      EXPECT_EQ(status, 2) << label;
      // This has to be an ASSERT: the loop below indexes messages up to lines.size(), and a
      // shorter list would be read past its end.
      ASSERT_EQ(console.messages.size(), lines.size()) << label;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(console.messages[i].first, MessageStream::Err);
        EXPECT_EQ(console.messages[i].second, lines[i]) << label;
        EXPECT_EQ(rowText(screen, static_cast<int>(i) + 1), lines[i]) << label;
      }
      EXPECT_EQ(rowText(screen, 12), "") << label;
      // Eight lines from row 1 on leave the cursor on row 9.
      EXPECT_EQ(screen.row(), 9) << label;
      // The log path stays empty even in the pairs where the log was given as a full path, so the
      // run ends before any path is handed out.
      EXPECT_TRUE(paths.inputLogPath.empty()) << label;
    }
  }
}

// Without FD, a run whose log and report are both paths goes on: the
// mailer directory, where the error report goes, is the report's own.
TEST(PathResolver, WithoutFdBothNamesGivenAsPaths) {
  const struct {
    std::vector<std::string> environment;
    const char* logName;
    const char* outputName;
    const char* outputNameTyped;
    const char* log;
    const char* report;
    const char* directory;
  } cases[] = {
      {{}, "/SRV/FD/FD.LOG", "/SRV/FD/X.LOG", "/srv/fd/x.log", "/SRV/FD/FD.LOG", "/SRV/FD/X.LOG",
       "/srv/fd/"},
      {{"FD="}, "./FD.LOG", "SUB\\R.TXT", "sub\\R.txt", "./FD.LOG", "SUB\\R.TXT", "sub\\"},
      {{"PATH=/bin"}, "C:FD.LOG", "D:OUT.TXT", "d:out.txt", "C:FD.LOG", "D:OUT.TXT", ""},
      {{}, "/A/L", "/R.LOG", "/r.log", "/A/L", "/R.LOG", "/"},
  };
  for (const auto& c : cases) {
    Options options;
    options.logName = c.logName;
    options.outputName = c.outputName;
    options.outputNameTyped = c.outputNameTyped;
    MailerPaths paths;
    TextScreen screen;
    ScriptedConsole console;
    // A throw here is recorded as a failure of this row, and the remaining rows still run.
    EXPECT_NO_THROW(PathResolver::resolve(options, c.environment, paths, screen, console))
        << c.outputName;
    EXPECT_TRUE(console.messages.empty()) << c.outputName;
    EXPECT_EQ(paths.inputLogPath, c.log);
    EXPECT_EQ(paths.reportPath, c.report);
    EXPECT_EQ(paths.mailerDirectory, c.directory) << c.outputName;
    // The text says that FD was not found even in the rows where a directory was taken from the
    // report.
    EXPECT_EQ(paths.mailerDirectoryText, "* FD Environment variable not found *");
  }
}

}  // namespace
}  // namespace talmor
