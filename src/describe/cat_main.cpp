/*
 * Hands programMain a factory that builds DescribeProgram on the supplied machine.
 */
#include "describe/describe_program.h"
#include "platform/program.h"

int main() {
  return vx::programMain([](vx::Machine& m) -> std::unique_ptr<vx::Program> {
    return std::make_unique<vx::DescribeProgram>(m);
  });
}
