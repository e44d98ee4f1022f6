// AnalysisState: everything the analysis of the log changes and the next
// line may look at, as one plain record (the screen's cells, the live log
// rows and the reader's place are kept by their own owners).
#pragma once

#include <string>

#include "analysis/call_state.h"
#include "analysis/log_clock.h"
#include "analysis/remote_identity.h"
#include "analysis/statistics.h"
#include "platform/field_list.h"

namespace talmor {

struct AnalysisState {
  Statistics stats;
  RemoteIdentity identity;
  CallState call;
  LogClock logClock;
  std::string connectText;  // of the last "CONNECT" line

  // What the next pass may look at: all but the call's working values,
  // which every pass begins by clearing. The connection text is words 4-7
  // of a line joined by 3 blanks.
  template <class Self, class Visitor>
  static void fields(Self& s, Visitor& v) {
    v("clock", s.logClock, field::Any{});
    v("statistics", s.stats, field::Any{});
    v("identity", s.identity, field::Any{});
    v("connect_text", s.connectText, field::Text{.more = 3});
  }
};

}  // namespace talmor
