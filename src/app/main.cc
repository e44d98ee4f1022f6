// talmor: statistics of a FrontDoor mailer log.
#include <cstdio>

#include "app/driver.h"
#include "app/run_context.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  talmor::TextScreen screen;
  auto console = talmor::openConsole(screen);
  talmor::SystemClock clock;
  talmor::Run run(screen, *console, clock);
  run.environment = talmor::readEnvironment();
  run.commandTail = talmor::commandTail(argc, argv);
  return talmor::Driver::execute(run);
}
