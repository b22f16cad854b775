// The programs of this build by name, for running them in-process.
#pragma once

#include <memory>

#include "platform/program.h"
#include "read/disk_read_program.h"
#ifdef VX_HAVE_DESCRIBE
#include "describe/describe_program.h"
#endif
#ifdef VX_HAVE_SORTPRINT
#include "sortprint/sort_program.h"
#endif

namespace vxbench {

// Maps program names to factories, so nothing is built until a caller invokes an entry with the
// machine to run on. VX7-READ is present in every build and the other two depend on their build
// macros, so look a name up before calling it.
inline vx::ProgramTable programTable() {
  vx::ProgramTable table;
  table["VX7-READ"] = [](vx::Machine& m) -> std::unique_ptr<vx::Program> {
    return std::make_unique<vx::DiskReadProgram>(m);
  };
#ifdef VX_HAVE_DESCRIBE
  table["VX7-CAT"] = [](vx::Machine& m) -> std::unique_ptr<vx::Program> {
    return std::make_unique<vx::DescribeProgram>(m);
  };
#endif
#ifdef VX_HAVE_SORTPRINT
  table["VX7-SORT"] = [](vx::Machine& m) -> std::unique_ptr<vx::Program> {
    return std::make_unique<vx::SortPrintProgram>(m);
  };
#endif
  return table;
}

}  // namespace vxbench
