// Placeholder until this module is built.
#include "analysis/remote_identity.h"
namespace talmor {
void RemoteIdentity::findMainAddress(const LineWords&) {}
}
