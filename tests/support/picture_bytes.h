// pictureBytes: a screen as it stands (TextScreen::picture), as bytes that
// compare equal exactly where two screens show the same cells in the same
// colours with the cursor and colour in the same place.
#pragma once

#include <string>

#include "platform/record_coding.h"
#include "platform/record_fields.h"
#include "platform/text_screen.h"

namespace talmor {

inline std::string pictureBytes(TextScreen& screen) {
  std::string bytes;
  RecordWriter out(bytes);
  FieldWriter(out).record(screen.picture());
  return bytes;
}

}  // namespace talmor
