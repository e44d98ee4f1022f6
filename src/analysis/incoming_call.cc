// Placeholder until this module is built.
#include "analysis/incoming_call.h"
namespace talmor {
void IncomingCall::run(Run&) {}
}
