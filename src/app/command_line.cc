#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "app/help_pager.h"
#include "app/long_options.h"
#include "app/options.h"
#include "failure/run_end.h"
#include "log/day_date.h"
#include "parallel/pass_choice.h"
#include "platform/console.h"
#include "platform/product_texts.h"
#include "platform/signals.h"
#include "platform/text_screen.h"

namespace talmor {
namespace {

// The title of the help and the version text.
std::string titleText() { return std::string(kProductName) + " " + kVersionText; }

constexpr std::string_view kHelpFirstPage[] = {
    "",
    " Talmor [/LOG={ [Path] Log File}]  [/OUT={ [Path] Output File }] ",
    "        [/BBS={BBS Screen Path}] [/NODE={Node}] [/NoPause] [/NoBeep] ",
    "",
    " /LOG=  is used to specify the path & file name of the FD log to be",
    "        processed. If /LOG is not used it will default to FD.LOG in",
    "        the FD directory. If only a file name is supplied it will",
    "        look for it in the FD directory. If a full path and file name",
    "        is supplied it will process that log file. ",
    "",
    " /OUT=  is used to direct the output to a path & filename.",
    "        If /OUT is not used it will default to TALMOR.LOG in the FD ",
    "        directory (See /NODE). If only a file name is supplied it will ",
    "        place it in the FD directory. If a full path and file name is ",
    "        supplied it will place the output there. ",
    "",
    " /BBS=  Causes BBS style TALMOR.ANS/ASC/ASL screens from statistics",
    "        screen to be placed in the supplied directory. (See /NODE)",
    "        ie. /BBS=C:\\BBS\\SCREENS\\",
    "",
    " /NODE= is used to modify the the filenames TALMOR.LOG and TALMOR.ANS/",
    "        ASC/ASL (BBS Screens) to include a node number.",
    "        ie /NODE=1 will produce TALMOR1.xxx  Other names not modified.",
    "more...",
};

constexpr std::string_view kHelpSecondPage[] = {
    "",
    " /NoPause   means that the program will not pause and wait for you ",
    " /NP        to acknowledge the error message found in the FD log ",
    "            being processed.",
    "",
    " /NoBeep    is used to stop the program from beeping when an an error ",
    " /NB        message was found in the FD log being processed.",
    "",
    " Note: You can use path '.\\{filename}' to indicate the current directory",
    "       for /OUT= and /LOG= parameters.",
    "",
};

// Ends the run after the help or the version: status 0 once the text is
// written, kStatusOutputClosed without a word when its reader had gone,
// 1 with a line on standard error when it could not be written otherwise.
[[noreturn]] void endShown(Console& console) {
  const int error = console.flushMessages();
  if (error == 0) throw ProgramEnd{kStatusCompleted};
  if (error == EPIPE) throw ProgramEnd{kStatusOutputClosed};
  console.notice("Talmor: cannot write standard output: " + std::string(std::strerror(error)));
  throw ProgramEnd{kStatusFailed};
}

// Writes one message line to the screen and hands it to the console.
void say(std::string_view line, MessageStream stream, TextScreen& screen,
         Console& console) {
  screen.write(line);
  screen.lineEnd();
  console.messageLine(line, stream);
}

// The help; withLongOptions ("--HELP", "-H") adds the long options and the
// pointer to the manual page after it.
[[noreturn]] void showHelp(TextScreen& screen, Console& console, bool withLongOptions) {
  HelpPager pager(screen, console);
  for (std::string_view line : kHelpFirstPage) pager.line(line);
  pager.wait();
  for (std::string_view line : kHelpSecondPage) pager.line(line);
  if (withLongOptions) pager.lines(LongOptions::helpLines());
  endShown(console);
}

// The title, a beep and the given explanation, framed by empty lines.
[[noreturn]] void reject(std::string_view first, std::string_view second,
                         TextScreen& screen, Console& console) {
  say("", MessageStream::Err, screen, console);
  say(titleText(), MessageStream::Err, screen, console);
  console.bell();
  say("", MessageStream::Err, screen, console);
  say(first, MessageStream::Err, screen, console);
  say(second, MessageStream::Err, screen, console);
  say("", MessageStream::Err, screen, console);
  throw ProgramEnd{kStatusRejected};
}

bool startsWith(std::string_view token, std::string_view prefix) {
  return token.substr(0, prefix.size()) == prefix;
}

// Keeps `value` equal to the token's characters from position `from` on,
// as the token grows by one character: only the new one is added.
void follow(std::string& value, std::string_view token, std::size_t from) {
  if (token.size() == from) {
    value.clear();
  } else {
    value.push_back(token.back());
  }
}

// The tests made on the token as it grows, after every character (`added`,
// a blank included); typed is the token as the user typed it. Each test
// costs the same whatever the token's length: a "?" can only be the
// character just added, since an earlier one ended the run, and the values
// grow with the token.
void testToken(std::string_view token, std::string_view typed, char added,
               Options& options, TextScreen& screen, Console& console) {
  if (added == '?') showHelp(screen, console, false);
  if (startsWith(token, "/DIR=")) {
    reject("/DIR= is no longer a valid parameter as /LOG= can now",
           "handle full paths. See documentation or type TALMOR /?", screen,
           console);
  }
  if (startsWith(token, "/LOG=")) {
    follow(options.logName, token, 5);
    follow(options.logNameTyped, typed, 5);
  }
  if (startsWith(token, "/OUT=")) {
    follow(options.outputName, token, 5);
    follow(options.outputNameTyped, typed, 5);
  }
  if (startsWith(token, "/NOBEEP") || startsWith(token, "/NB")) {
    options.beepFlag = 0;
  }
  if (startsWith(token, "/NOPAUSE") || startsWith(token, "/NP")) {
    options.pauseFlag = 0;
  }
  if (startsWith(token, "/BBS=")) follow(options.bbsDirectory, token, 5);
  if (startsWith(token, "/NODE=")) follow(options.nodeText, token, 6);
  if (options.nodeText.size() > 2) {
    reject("The /NODE parameter can only be 2 characters in length.",
           "You have supplied /NODE=" + options.nodeText, screen, console);
  }
  // The node text becomes part of file names: a separator in it would put
  // the report and the screens into another directory.
  const bool inNode = token.size() > 6 && startsWith(token, "/NODE=");
  if (inNode && (added == '/' || added == '\\')) {
    reject("The /NODE parameter cannot contain the character \"" +
               std::string(1, added) + "\".",
           "You have supplied /NODE=" + options.nodeText, screen, console);
  }
}

// The tests made once the token is complete: the help and the version in
// their place among the tokens, and the refusal of a long option that the
// program does not know (the others have been taken out of the tail).
void testCompleteToken(std::string_view token, std::string_view typed, TextScreen& screen,
                       Console& console) {
  if (token == "--HELP" || token == "-H") showHelp(screen, console, true);
  if (token == "--VERSION") {
    say(titleText(), MessageStream::Out, screen, console);
    endShown(console);
  }
  if (LongOptions::refused(token)) {
    say(LongOptions::refusalLine(typed, token), MessageStream::Err, screen, console);
    throw ProgramEnd{kStatusRejected};
  }
}

}  // namespace

void CommandLine::checkLongOptions(const Options& options, TextScreen& screen,
                                   Console& console, bool binkdLog) {
  if (options.json && options.jsonPath.empty()) {
    reject("--json= needs a path, or - for standard output.",
           "See the manual page, talmor(1).", screen, console);
  }
  if (!binkdLog && (options.yearGiven || options.rotated)) {
    reject("--year= and --rotated are read only with --binkd.",
           "See the manual page, talmor(1).", screen, console);
  }
}

void CommandLine::readPeriod(Options& options, TextScreen& screen, Console& console) {
  const auto readDay = [&](bool given, const std::string& text, std::string_view name) {
    std::optional<DayNumber> day;
    if (!given) return day;
    day = readIsoDate(text);
    if (!day) {
      reject(std::string(name) + text + " is not a date written YYYY-MM-DD.",
             "See the manual page, talmor(1).", screen, console);
    }
    return day;
  };
  options.since = readDay(options.sinceGiven, options.sinceText, "--since=");
  options.until = readDay(options.untilGiven, options.untilText, "--until=");
  if (options.since && options.until && *options.since > *options.until) {
    reject("--since=" + options.sinceText + " is after --until=" + options.untilText + ".",
           "See the manual page, talmor(1).", screen, console);
  }
}

void CommandLine::readReading(Options& options, TextScreen& screen, Console& console) {
  if (options.threadsGiven) {
    const std::optional<int> threads = PassChoice::readThreads(options.threadsText);
    if (!threads) {
      reject("--threads=" + options.threadsText + " is not a number of threads from 1 to " +
                 std::to_string(PassChoice::kMostThreads) + ".",
             "See the manual page, talmor(1).", screen, console);
    }
    options.threads = *threads;
  }
  if (options.chunkSizeGiven) {
    const std::optional<std::uint64_t> bytes = PassChoice::readChunkSize(options.chunkSizeText);
    if (!bytes) {
      reject("--chunk-size=" + options.chunkSizeText + " is not a number of bytes from 1 to " +
                 std::to_string(PassChoice::kLargestChunk) + ".",
             "See the manual page, talmor(1).", screen, console);
    }
    options.chunkSize = *bytes;
  }
}

void CommandLine::read(std::string_view tail, Options& options,
                       TextScreen& screen, Console& console,
                       std::string_view typedTail) {
  options.commandLine = std::string(tail);
  if (typedTail.size() != tail.size()) typedTail = tail;
  std::string token;
  std::size_t tokenStart = 0;  // where the token begins in the tail
  bool blankSeen = false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if (c == ' ') {
      if (!blankSeen) {
        testCompleteToken(token, typedTail.substr(tokenStart, token.size()), screen, console);
        token.clear();
      }
      blankSeen = true;
    } else {
      if (token.empty()) tokenStart = i;
      token.push_back(c);
      blankSeen = false;
    }
    testToken(token, typedTail.substr(tokenStart, token.size()), c, options,
              screen, console);
  }
  if (!blankSeen) {
    testCompleteToken(token, typedTail.substr(tokenStart, token.size()), screen, console);
  }
}

namespace {

// Takes every token for which `matches` holds out of the tail, with the
// blanks that joined it to the token before it (or to the one after it,
// for the first token); `typed` (same length, or null) loses the same
// characters. `matches` gets the token and its position in the tail.
// Returns whether one was taken.
template <typename Matches>
bool takeTokens(std::string& tail, std::string* typed, Matches matches) {
  if (typed != nullptr && typed->size() != tail.size()) typed = nullptr;
  std::string kept;
  std::string keptTyped;  // the same cuts in the typed tail
  auto keep = [&](std::size_t from, std::size_t count) {
    kept.append(tail, from, count);
    if (typed != nullptr) keptTyped.append(*typed, from, count);
  };
  bool taken = false;
  std::size_t at = 0;
  while (at < tail.size()) {
    // One token, then the blanks after it.
    const std::size_t start = at;
    const std::size_t tokenEnd = std::min(tail.find(' ', start), tail.size());
    const std::size_t next = std::min(tail.find_first_not_of(' ', tokenEnd), tail.size());
    if (matches(std::string_view(tail).substr(start, tokenEnd - start), start)) {
      taken = true;
      // With the blanks in front of it, or after it when nothing is kept
      // yet; blanks after the last token stay where they were.
      if (next == tail.size() && !kept.empty()) {
        const std::size_t end = kept.find_last_not_of(' ');
        kept.erase(end + 1);
        keptTyped.erase(std::min(end + 1, keptTyped.size()));
        keep(tokenEnd, next - tokenEnd);
      }
    } else {
      keep(start, next - start);
    }
    at = next;
  }
  if (taken) {
    tail = kept;
    if (typed != nullptr) *typed = keptTyped;
  }
  return taken;
}

}  // namespace

bool CommandLine::takeOption(std::string& tail, std::string_view name,
                             std::string* typed) {
  return takeTokens(tail, typed,
                    [name](std::string_view token, std::size_t) { return token == name; });
}

bool CommandLine::takeValueOption(std::string& tail, std::string_view prefix,
                                  std::string& value, std::string* typed) {
  const std::string_view spelt =
      typed != nullptr && typed->size() == tail.size() ? std::string_view(*typed) : tail;
  // The tail changes only once every token has been looked at: the value
  // is taken from the spelling as it stands now.
  std::string found;
  const bool taken =
      takeTokens(tail, typed, [&](std::string_view token, std::size_t start) {
        if (!startsWith(token, prefix)) return false;
        found = std::string(spelt.substr(start + prefix.size(), token.size() - prefix.size()));
        return true;
      });
  if (taken) value = found;
  return taken;
}

}  // namespace talmor
