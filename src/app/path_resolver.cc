#include "app/path_resolver.h"

#include <string>
#include <string_view>

#include "app/options.h"
#include "failure/run_end.h"
#include "platform/console.h"
#include "platform/path_parts.h"
#include "platform/product_texts.h"
#include "platform/text_screen.h"

namespace talmor {
namespace {

constexpr std::string_view kMissingFd[] = {
    "Oh No! FD environment variable has not been set!",
    "",
    "       Typically you should have 'FD=C:\\FD' in your AUTOEXEC.BAT",
    "       Please read the FrontDoor documentation for help.",
    "",
    "       OR you may use the /LOG and /OUT switch with full paths.",
    "",
};

// The mailer directory text of a run without FD.
constexpr std::string_view kFdNotSetText = "* FD Environment variable not found *";

[[noreturn]] void missingFd(TextScreen& screen, Console& console) {
  screen.clear();
  const std::string ending = std::string("Ending Talmor! ") + kVersionText + "    :(";
  for (std::string_view line : kMissingFd) {
    screen.write(line);
    screen.lineEnd();
    console.messageLine(line, MessageStream::Err);
  }
  screen.write(ending);
  screen.lineEnd();
  console.messageLine(ending, MessageStream::Err);
  throw ProgramEnd{kStatusRejected};
}

bool endsInSeparator(std::string_view text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// A directory ending in "\" (or "/"); the separator appended is "/" only
// when the text uses "/" and never "\".
std::string asDirectory(std::string_view text) {
  std::string directory(text);
  if (endsInSeparator(directory)) return directory;
  const bool slashes = directory.find('/') != std::string::npos &&
                       directory.find('\\') == std::string::npos;
  directory.push_back(slashes ? '/' : '\\');
  return directory;
}

// A bare file name has no separator and no colon as its second character.
bool isBareName(std::string_view name) {
  return name.find(':') != 1 && name.find_first_of("\\/") == std::string_view::npos;
}

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The name placed as the rules say, in the spelling it was given.
std::string placeName(std::string_view name, std::string_view directory) {
  if (isBareName(name)) return std::string(directory) + std::string(name);
  return std::string(name);
}

std::string resolveName(std::string_view name, std::string_view directory) {
  return upperCase(placeName(name, directory));
}

}  // namespace

void PathResolver::resolve(const Options& options,
                           const std::vector<std::string>& environment,
                           MailerPaths& paths, TextScreen& screen,
                           Console& console) {
  const std::string* found = nullptr;
  for (const std::string& entry : environment) {
    if (entry.empty()) break;
    if (entry.compare(0, 3, "FD=") == 0) {
      found = &entry;
      break;
    }
  }
  // An empty value names no directory: it counts as not set, rather than
  // as the root of the file system. Without it a run goes on only when the
  // log and the report are both given as paths, so that nothing is placed
  // in a mailer directory.
  const bool set = found != nullptr && found->size() > 3;
  const bool bothPaths = !options.logName.empty() && !isBareName(options.logName) &&
                         !options.outputName.empty() && !isBareName(options.outputName);
  if (!set && !bothPaths) missingFd(screen, console);

  const std::string_view value = set ? std::string_view(*found).substr(3) : std::string_view();
  paths.mailerDirectoryText = set ? std::string(value) : std::string(kFdNotSetText);
  paths.mailerDirectory = set ? asDirectory(value) : std::string();

  const std::string logName = options.logName.empty() ? "FD.LOG" : options.logName;
  const std::string outputName = options.outputName.empty()
                                     ? "TALMOR" + options.nodeText + ".LOG"
                                     : options.outputName;
  paths.inputLogPath = resolveName(logName, paths.mailerDirectory);
  paths.reportPath = resolveName(outputName, paths.mailerDirectory);
  // A name the program makes (TALMOR.LOG) stays upper case; one given with
  // "/OUT=" keeps the user's letters, so that a new file has the name typed.
  const bool typed = !options.outputName.empty() &&
                     upperCase(options.outputNameTyped) == options.outputName;
  paths.reportPathTyped =
      placeName(typed ? options.outputNameTyped : outputName, paths.mailerDirectory);
  if (upperCase(paths.reportPathTyped) != paths.reportPath) {
    paths.reportPathTyped = paths.reportPath;
  }
  paths.bbsDirectory =
      options.bbsDirectory.empty() ? std::string() : asDirectory(options.bbsDirectory);
  // Without FD the error report goes beside the report: its directory in
  // the spelling typed, with its separator (empty: the current directory).
  if (!set) {
    const std::size_t nameStart = dosNameStartOf(paths.reportPathTyped);
    if (nameStart != 0) paths.mailerDirectory = paths.reportPathTyped.substr(0, nameStart);
  }
}

}  // namespace talmor
