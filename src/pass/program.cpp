#include "pass/program.hpp"

#include "pass/daily_gate.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

int runProgram(Services& services, std::ostream& errors) {
  try {
    runDailyGate(services);
    return 0;
  } catch (const RuntimeError& error) {
    errors << "Runtime error " << error.code() << " at " << error.location() << ".\n";
    errors.flush();
    return error.code();
  }
}

}  // namespace ghetto
