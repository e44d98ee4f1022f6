#include "analysis/statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "analysis/number_reading.h"
#include "failure/run_end.h"

namespace talmor {
namespace {

// The speed read from the first `width` characters of the word; a negative
// speed counts as 0.
double speedPrefix(std::string_view word, std::size_t width) {
  return std::max(0.0, readNumber(word.substr(0, std::min(width, word.size()))));
}

// The scales read the speed from the first 4, 5 or 6 characters; each of
// these readings is made once per word.
constexpr std::size_t kWidestPrefix = 6;
struct SpeedPrefixes {
  explicit SpeedPrefixes(std::string_view word) {
    // Mostly the word starts with the speed's digits ("24000/ARQ"): the
    // prefixes then read as the digits they hold, all found in one pass.
    // A point among the first characters (or no digit first) takes the
    // general way.
    const std::size_t reach = std::min(word.size(), kWidestPrefix);
    std::uint32_t digits = 0;
    std::size_t width = 0;
    while (width < reach && word[width] >= '0' && word[width] <= '9') {
      digits = digits * 10 + static_cast<std::uint32_t>(word[width] - '0');
      ++width;
      byWidth[width] = digits;
    }
    if (width > 0 && (width == reach || word[width] != '.')) {
      for (++width; width <= kWidestPrefix; ++width) byWidth[width] = digits;
      return;
    }
    for (width = 4; width <= kWidestPrefix; ++width) {
      byWidth[width] = speedPrefix(word, width);
    }
  }
  double byWidth[kWidestPrefix + 1] = {};
};

template <std::size_t N>
constexpr bool widthsKnown(const SpeedClass (&scale)[N]) {
  for (const SpeedClass& step : scale) {
    if (step.prefixWidth < 4 || step.prefixWidth > kWidestPrefix) return false;
  }
  return true;
}
static_assert(widthsKnown(kPollSpeedClasses) && widthsKnown(kCallerSpeedClasses));

// Highest class (1-based) whose threshold the word reaches, or 0.
template <std::size_t N>
int classFor(const SpeedPrefixes& speed, const SpeedClass (&scale)[N]) {
  // One bit per step reached, without a branch per step (the speeds vary
  // from call to call): the class is the position of the highest bit.
  static_assert(N < 32);
  std::uint32_t reached = 0;
  for (std::size_t i = 0; i < N; ++i) {
    reached |= static_cast<std::uint32_t>(speed.byWidth[scale[i].prefixWidth] >=
                                          static_cast<double>(scale[i].lowestSpeed))
               << i;
  }
  return std::bit_width(reached);
}

}  // namespace

Statistics::SpeedClasses Statistics::speedClassesOf(std::string_view speedWord) {
  // The first poll threshold is 0, so a poll class is always found.
  const SpeedPrefixes speed(speedWord);
  return {classFor(speed, kPollSpeedClasses), classFor(speed, kCallerSpeedClasses)};
}

}  // namespace talmor
