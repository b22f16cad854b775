/*
 * Hands programMain a factory, since a DiskReadProgram can only be built on an existing Machine.
 */
#include "platform/program.h"
#include "read/disk_read_program.h"

int main() {
  return vx::programMain([](vx::Machine& m) -> std::unique_ptr<vx::Program> {
    return std::make_unique<vx::DiskReadProgram>(m);
  });
}
