// Placeholder until this module is built.
#include "log/log_errors.h"
namespace talmor {
void LogErrors::handle(Run&) {}
}
