// Placeholder until this module is built.
#include "app/path_resolver.h"
#include "app/options.h"
namespace talmor {
void PathResolver::resolve(const Options& o, const std::vector<std::string>&, MailerPaths& p, TextScreen&, Console&) { p.inputLogPath = o.logName; p.reportPath = o.outputName.empty() ? std::string("TALMOR.LOG") : o.outputName; }
}
