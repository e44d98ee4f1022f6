// BinkdReport: the session report's lines for a binkd log: a day line
// before the first session or failed call of each date (the date of the
// line that ended it), then for each session, in the order they ended, a
// block of lines, and for each call that did not connect one line; an
// empty line after each. Text from the log is written as the log has it,
// control bytes as "?".
//
// A block:
//   + 11:41:06  Incoming: SYSTEM, ADDRESS
//                        AKAs:   the other addresses (when any)
//                        SysOp:  ZYZ, LOC (when either is there)
//                        Host:   HOST [IP], MD5 (or "unsecure")
//                        Mailer: VER (when there)
//                        File:   Rcvd NAME, SIZEb at CPS cps (one per file,
//                                or "Skip NAME, how")
//                        Trans:  Sent F/Bb, Rcvd F/Bb in M:SS, OK (or
//                                FAILED: reason, or unfinished)
//                        Note:   the file lines' own totals, where they differ
// The mark is "+" for OK, "!" for failed, "?" for unfinished. Throws what
// the report file throws.
#pragma once

#include <string>
#include <string_view>

#include "binkd/binkd_analysis.h"

namespace talmor {

class TextOutput;

class BinkdReport final : public BinkdSessionSink {
 public:
  explicit BinkdReport(TextOutput& report) : report_(report) {}

  void sessionEnded(const BinkdSession& session, const BinkdEnd& end) override;
  void callFailed(const CivilDate& date, std::string_view time, std::string_view address,
                  std::string_view reason) override;

  // The date of the last day line written, for the state (see
  // binkd_state.h).
  template <class Self, class Visitor>
  static void fields(Self& r, Visitor& v) {
    v("written", r.written_, field::Any{});
  }
  // Takes the last day line written of `other` as its own.
  void takeOver(const BinkdReport& other) { written_ = other.written_; }

  // "Fri 25 Dec 2026".
  static std::string dateText(const CivilDate& date);

 private:
  void dayLine(const CivilDate& date);
  void start(char mark, std::string_view time);
  void label(std::string_view name);
  void text(std::string_view logText);
  void number(std::int64_t value);
  void duration(double seconds);  // whole seconds as M:SS
  void emit();

  TextOutput& report_;
  std::string line_;
  CivilDate written_;
};

}  // namespace talmor
