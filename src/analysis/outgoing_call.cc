// Placeholder until this module is built.
#include "analysis/outgoing_call.h"
namespace talmor {
void OutgoingCall::run(Run&) {}
}
