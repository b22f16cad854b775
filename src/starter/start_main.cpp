/*
 * Runs a StarterProgram on the platform and turns any failure text it leaves into a stderr message
 * and exit status 1.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "platform/program.h"
#include "starter/starter_program.h"

int main() {
  std::string failure;
  int status = vx::programMain([&failure](vx::Machine& m) -> std::unique_ptr<vx::Program> {
    return std::make_unique<vx::StarterProgram>(m, &failure);
  });
  if (!failure.empty()) {
    std::fprintf(stderr, "VX7-START: %s\n", failure.c_str());
    return 1;
  }
  return status;
}
