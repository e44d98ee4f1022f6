// AnalysisState: everything the analysis of the log changes and the next
// line may look at, as one plain record (the screen's cells, the live log
// rows and the reader's place are kept by their own owners).
#pragma once

#include <string>

#include "analysis/call_state.h"
#include "analysis/log_clock.h"
#include "analysis/remote_identity.h"
#include "analysis/statistics.h"

namespace talmor {

struct AnalysisState {
  Statistics stats;
  RemoteIdentity identity;
  CallState call;
  LogClock logClock;
  std::string connectText;  // of the last "CONNECT" line
};

}  // namespace talmor
