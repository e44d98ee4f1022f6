// The status line of the reading: "Processing Log... " + log path +
// " into " + report path, shortened to fit the 79 columns it may use.
#pragma once

#include <string>
#include <string_view>

namespace talmor {

// The status text for the two resolved paths, at most 79 characters when
// it must be shortened (two paths of 3 characters or less are never cut).
// A text that does not fit loses characters as if they were taken one at a
// time from whichever path is then the longer (the log path on a tie); a
// cut path shows "..." and its right end. Time linear in the paths' length.
std::string statusLineText(std::string_view logPath, std::string_view reportPath);

}  // namespace talmor
