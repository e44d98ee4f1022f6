// The product's own texts: its version and its maker, as the window, the
// report, the help and the failure screens show them.
#pragma once

namespace talmor {

// The version is the project's (CMakeLists.txt), given by the build.
#ifndef TALMOR_VERSION_TEXT
#error "TALMOR_VERSION_TEXT is defined by the build"
#endif
inline constexpr const char* kVersionText = TALMOR_VERSION_TEXT;
inline constexpr const char* kProductName = "Talmor Statistics Generator";
inline constexpr const char* kMakerName = "Jorin Vask";
inline constexpr const char* kMakerFidoAddress = "9:999/99";
inline constexpr const char* kMakerEmail = "vask@example.com";

}  // namespace talmor
