// talmor: statistics of a FrontDoor mailer log.
#include <cstdio>

#include "app/driver.h"
#include "app/run_context.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/open_console.h"

// For the sanitizer build: ncurses keeps its index of colour pairs (a
// tsearch tree) until the process ends, which the leak checker would report
// on every interactive run and then end it with a failing status. The
// program itself uses no tsearch.
extern "C" const char* __lsan_default_suppressions() { return "leak:tsearch\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  talmor::TextScreen screen;
  auto console = talmor::openConsole(screen);
  talmor::SystemClock clock;
  talmor::Run run(screen, *console, clock);
  run.environment = talmor::readEnvironment();
  run.commandTail = talmor::commandTail(argc, argv);
  run.typedTail = talmor::typedCommandTail(argc, argv);
  return talmor::Driver::execute(run);
}
