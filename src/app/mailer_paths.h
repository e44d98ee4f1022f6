// MailerPaths: the mailer directory and the resolved file names of a run.
#pragma once

#include <string>

namespace talmor {

struct MailerPaths {
  std::string mailerDirectory;      // FD value ending in "\" ("\" if empty)
  std::string mailerDirectoryText;  // FD value as found, for messages
  std::string inputLogPath;         // upper case
  std::string reportPath;           // upper case
  // The report path in the user's spelling (same length): the spelling of
  // a file that does not exist yet; TALMOR.LOG and the like upper case.
  std::string reportPathTyped;
  std::string bbsDirectory;         // ends in "\" or "/"; empty: no screens
};

}  // namespace talmor
