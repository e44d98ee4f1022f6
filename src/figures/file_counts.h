// The kinds of files the window counts in each direction: mail bundles,
// packets, tickets and all others. Plain names: nothing here throws.
#pragma once

namespace talmor {

enum class FileCount { Bundles, Packets, Tics, Other };

}  // namespace talmor
