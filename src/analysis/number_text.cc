// Placeholder until this module is built.
#include "analysis/number_text.h"
namespace talmor {
std::string pictureText(double v, std::string_view) { return std::to_string(static_cast<long long>(v)); }
}
