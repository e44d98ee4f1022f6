// Options: the settings of one run, taken from the command line only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/output_lock.h"
#include "log/day_date.h"

namespace talmor {

struct Options {
  std::string logName = "FD.LOG";  // "/LOG="; refined into MailerPaths
  std::string logNameTyped;        // "/LOG=" as the user typed it; empty without
  std::string outputName;          // "/OUT="; empty: TALMOR + node + .LOG
  std::string outputNameTyped;     // the same as the user typed it
  std::string bbsDirectory;        // "/BBS="; empty: no BBS screens
  std::string nodeText;            // "/NODE="; at most 2 characters
  int beepFlag = 1;                // "/NOBEEP", "/NB" or the pause set 0
  int pauseFlag = 1;               // "/NOPAUSE", "/NP" or the pause set 0
  std::string commandLine;         // the command tail as evaluated
  // "--INCREMENTAL": the run starts from the state that the last such run
  // saved, and saves its own.
  bool incremental = false;
  bool nodeSummary = false;        // "--NODES": the .NOD file beside the report
  bool json = false;               // "--JSON=": the statistics as JSON
  std::string jsonPath;            // as typed; "-" for standard output
  bool binkd = false;              // "--BINKD": the log is binkd's
  bool rotated = false;            // "--ROTATED": binkd's rotated logs first
  bool yearGiven = false;          // "--YEAR=": the year of binkd's last line
  std::string yearText;
  // "--USER=": the user whose identity the run takes (as typed).
  bool userGiven = false;
  std::string user;
  // "--WAIT=": the most seconds to wait for another run's lock (as typed;
  // read into waitSeconds, 10 minutes without it, 0 one try).
  bool waitGiven = false;
  std::string waitText;
  int waitSeconds = OutputLock::kDefaultWaitSeconds;
  // "--SINCE=" and "--UNTIL=": the period to read, as typed, and its
  // first and last day once read (CommandLine::readPeriod).
  bool sinceGiven = false;
  bool untilGiven = false;
  std::string sinceText;
  std::string untilText;
  std::optional<DayNumber> since;
  std::optional<DayNumber> until;
  // "--THREADS=" and "--CHUNK-SIZE=", as typed, and their values once read
  // (CommandLine::readReading): the threads a batch run may read the log
  // with (0: as many as the processors it may run on) and the bytes of log
  // a thread takes at a time (0: the reading's own choice).
  bool threadsGiven = false;
  bool chunkSizeGiven = false;
  std::string threadsText;
  std::string chunkSizeText;
  int threads = 0;
  std::uint64_t chunkSize = 0;
};

}  // namespace talmor
