// ProcessingWindow: the static statistics screen, drawn once at start-up.
#pragma once

#include <string_view>

namespace talmor {

class TextScreen;

struct ProcessingWindow {
  // Draws rows 1-23 on a cleared screen, the version text in row 1 from
  // column 35. Leaves colour 1 on 0 and the cursor at 24, 1.
  static void draw(TextScreen& screen, std::string_view version);
};

}  // namespace talmor
