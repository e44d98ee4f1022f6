// The ways a run ends without coming back to the reading. Each is thrown
// where the ending happens and caught in one place, the driver.
//
//   EndOfLog     a read found the log exhausted: the finish steps run.
//   Aborted      Esc at a read or at the error pause, or a signal: files are
//                closed, " ABORTED!" has been shown, no export.
//   Failure      a fatal failure with its numeric code (53 file not found,
//                6 overflow, ...): the failure handler shows its screen.
//   ProgramEnd   help, a rejected option, a missing FD variable or the
//                version: their text is already shown; carries the status.
#pragma once

namespace talmor {

struct EndOfLog {};

struct Aborted {};

struct Failure {
  int code;
};

struct ProgramEnd {
  int status;
};

// Exit statuses of the program.
inline constexpr int kStatusCompleted = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusRejected = 2;
inline constexpr int kStatusAborted = 3;
// An output on a pipe whose reader has gone (the JSON document, the help,
// the version, the final screen on standard output): the run is otherwise
// complete. The status of a program ended by SIGPIPE, as a shell reports it.
inline constexpr int kStatusOutputClosed = 141;
// Another run held the lock on the outputs for longer than the run waits.
inline constexpr int kStatusLockBusy = 4;

// Failure codes used by the program itself.
inline constexpr int kCodeOverflow = 6;
inline constexpr int kCodeOutOfMemory = 7;
inline constexpr int kCodeSubscript = 9;
inline constexpr int kCodeOutOfStringSpace = 14;
inline constexpr int kCodeFileNotFound = 53;
inline constexpr int kCodeFileAlreadyOpen = 55;
inline constexpr int kCodeDeviceIo = 57;
inline constexpr int kCodeDiskFull = 61;
inline constexpr int kCodeBadFileName = 64;
inline constexpr int kCodeTooManyFiles = 67;
inline constexpr int kCodePermissionDenied = 70;
inline constexpr int kCodeDiskNotReady = 71;
inline constexpr int kCodePathFileAccess = 75;
inline constexpr int kCodePathNotFound = 76;

}  // namespace talmor
