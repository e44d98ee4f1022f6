// SessionListener: what a reading of a mailer's log reports of each mail
// session as it follows it (the way the log reader reports each line to its
// ReadListener), for whoever keeps figures by remote system. The call
// analyses of FD.LOG report a session piece by piece as its lines come; a
// reader whose log gives a session's totals in one line reports them at
// once, in the same calls. Every session reported ends, in endSession(), or
// at the end of the log in closeOpenSession().
//
// The calls, in the order a session makes them: beginSession, then any of
// identify (or identifyKeepingName), countFile, countFiles, addOnline,
// addCost, and last endSession. A call other than beginSession and
// countFailedCall outside a session counts for nothing. A listener may
// throw what its own records throw (std::bad_alloc, Failure{6} for a
// figure past its range); the exception leaves the analysis' step.
#pragma once

#include <cstdint>
#include <string_view>

#include "figures/call_side.h"

namespace talmor {

class SessionListener {
 public:
  virtual ~SessionListener() = default;

  // A mail session has begun: `date` and `time` are the log's current date
  // and last time stamp. A session still open is closed first.
  virtual void beginSession(CallSide side, std::string_view date, std::string_view time) = 0;
  // The remote named itself: its main address (empty: unknown) and its
  // system's name, taken as given.
  virtual void identify(std::string_view address, std::string_view systemName) = 0;
  // identify(), except that an empty name leaves the name known before (a
  // mailer whose log names the system only in some sessions).
  virtual void identifyKeepingName(std::string_view address, std::string_view systemName) = 0;
  // A file transferred (`complete`) or left incomplete: `bytes` is what the
  // statistics added to their byte total (0 for an incomplete file).
  virtual void countFile(Direction direction, bool complete, std::int64_t bytes) = 0;
  // `files` complete files and their bytes of one direction at once.
  virtual void countFiles(Direction direction, std::int64_t files, std::int64_t bytes) = 0;
  // The session's on-line time and cost, as the statistics add them.
  virtual void addOnline(double seconds) = 0;
  virtual void addCost(double hundredths) = 0;
  // The session ended: completed, or `failed` (lost, interrupted, or a
  // handshake failure that ended it).
  virtual void endSession(bool failed) = 0;
  // The log ended: a session still open counts as it stands, neither
  // completed nor failed.
  virtual void closeOpenSession() = 0;
  // A call to `address` that never connected (no session). A session still
  // open is closed first.
  virtual void countFailedCall(std::string_view address) = 0;
};

// The listener of a run that keeps no figures by remote system: it hears
// every session and keeps nothing.
class IgnoredSessions final : public SessionListener {
 public:
  void beginSession(CallSide, std::string_view, std::string_view) override {}
  void identify(std::string_view, std::string_view) override {}
  void identifyKeepingName(std::string_view, std::string_view) override {}
  void countFile(Direction, bool, std::int64_t) override {}
  void countFiles(Direction, std::int64_t, std::int64_t) override {}
  void addOnline(double) override {}
  void addCost(double) override {}
  void endSession(bool) override {}
  void closeOpenSession() override {}
  void countFailedCall(std::string_view) override {}
};

}  // namespace talmor
