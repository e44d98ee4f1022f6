// Placeholder until this module is built.
#include "failure/error_report.h"
#include <cstdio>
namespace talmor {
void ErrorReport::handle(Run&, int code) { std::fprintf(stderr, "failure %d\n", code); }
}
