// CommandLine: the tokens of the command tail, the options they set, the
// help text and the rejections.
#pragma once

#include <string>
#include <string_view>

namespace talmor {

class Console;
class TextScreen;
struct Options;

struct CommandLine {
  // Evaluates the command tail (already upper-cased) into options, token
  // by token from the left; options.commandLine keeps the tail. Ends the
  // run by throwing ProgramEnd once its text is on the screen and handed to
  // the console: the help ("?" in a token; a token "--HELP" or "-H" adds
  // the long options and the manual page to it) and "--VERSION" with
  // status 0, or with status 1 and the notice "Talmor: cannot write
  // standard output: REASON" when the console could not write them out
  // (kStatusOutputClosed and no notice for a pipe whose reader had gone);
  // the rejection of "/DIR=", of a node text longer than 2 characters or
  // of one holding "/" or "\" (each as soon as the character arrives), and
  // of a complete token that LongOptions refuses (one line naming it as
  // typed, with the nearest long option) with status 2. The long options
  // other than the help and the version are expected to be taken out of
  // the tail before (LongOptions::take). Time linear in the tail's length.
  // typedTail is the tail before the upper-casing (empty, or of another
  // length: the tail itself); options.outputNameTyped is the output name as
  // found there.
  static void read(std::string_view tail, Options& options, TextScreen& screen,
                   Console& console, std::string_view typedTail = {});

  // Takes every token that is exactly `name` (a long option such as
  // "--INCREMENTAL", upper case like the tail) out of the tail, together
  // with the blanks that joined it to the token before it (or to the one
  // after it, for the first token), so that what is left reads as if it had
  // never been given. Returns whether there was one. Never throws. `typed`,
  // the tail as typed (same length), loses the same characters.
  static bool takeOption(std::string& tail, std::string_view name,
                         std::string* typed = nullptr);
  // The same for a long option with a value, "--JSON=PATH" for `prefix`
  // "--JSON=": every token that starts with the prefix goes; `value` gets
  // what follows the prefix in the last of them, spelt as typed when
  // `typed` fits the tail. Returns whether there was one. Never throws.
  static bool takeValueOption(std::string& tail, std::string_view prefix,
                              std::string& value, std::string* typed = nullptr);
  // After read(): a "--JSON=" without a path is rejected (its text, then
  // ProgramEnd with status 2), and so are the options that the kind of log
  // read does not take: "--YEAR=" and "--ROTATED" without `binkdLog`
  // (taken silently, they would do nothing).
  static void checkLongOptions(const Options& options, TextScreen& screen,
                               Console& console, bool binkdLog = false);
  // After read(): the dates of "--SINCE=" and "--UNTIL=" given, read into
  // options.since and options.until. A date that is not YYYY-MM-DD (a day
  // that exists), or a first day after the last, is rejected (its text,
  // then ProgramEnd with status 2).
  static void readPeriod(Options& options, TextScreen& screen, Console& console);
  // After read(): the values of "--THREADS=" and "--CHUNK-SIZE=" given,
  // read into options.threads and options.chunkSize (see
  // parallel/pass_choice.h for what each takes). A value that is not a
  // number in its range is rejected (its text, then ProgramEnd with
  // status 2).
  static void readReading(Options& options, TextScreen& screen, Console& console);
};

}  // namespace talmor
