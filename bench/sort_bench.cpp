// VX7-SORT at the catalogue's largest: the quicksort of 9999 keys (shuffled,
// already in order, all equal) and a whole report of a 9999-record catalogue
// to a data file, from the menu key to the written file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/scripted_machine.h"
#include "sortprint/sort_keys.h"
#include "sortprint/sort_program.h"

namespace {

std::vector<std::string> keys(int kind) {
  std::vector<std::string> k;
  for (int i = 0; i < 9999; ++i) {
    char buf[32];
    // 7919 has no factor in common with 9999, so the products visit each value from 0 to 9998
    // once, in scattered order: 0, 7919, 5839 and so on. The largest product, about 79 million,
    // fits in an int.
    const int v = kind == 0 ? (i * 7919) % 9999 : i;
    std::snprintf(buf, sizeof buf, "DISK%03dF%07d", v % 200, v);
    k.push_back(kind == 2 ? std::string("SAMEDISKSAMEFILE") : std::string(buf));
  }
  return k;
}

void BM_SortList9999(benchmark::State& state) {
  const std::vector<std::string> base = keys(static_cast<int>(state.range(0)));
  int depth = 0;
  for (auto _ : state) {
    // A fresh copy each time, so that every sort starts from the same order; the copying is timed
    // too.
    std::vector<std::string> k = base;
    std::vector<int> n(k.size());
    // Record numbers from 1, one beside each key.
    std::iota(n.begin(), n.end(), 1);
    depth = vx::sort_list(k, n);
    benchmark::DoNotOptimize(n);
  }
  state.counters["pending_ranges"] = depth;
}
BENCHMARK(BM_SortList9999)->Arg(0)->Arg(1)->Arg(2)->ArgName("shuffled0_ordered1_equal2");

void BM_ReportToDataFile9999(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process number keeps runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vx_sort_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir / "out");
  {
    std::ofstream cat(dir / "VX7-FILE.DTA", std::ios::binary);
    for (int n = 1; n <= 9999; ++n) {
      char line[96];
      // The fields take 12 + 8 + 10 + 36 + 8 + 6 = 80 characters, and the line end makes 82. The
      // end marker below is padded to the same length.
      std::snprintf(line, sizeof line, "F%07d.DATDISK%03d Text      %-36s03/05/85%6d\r\n",
                    (n * 7919) % 9999, n % 200, "description", n);
      cat << line;
    }
    cat << "\\\x1a" << std::string(78, ' ') << "\r\n";
    std::ofstream(dir / "VX7-FILE.DT2", std::ios::binary) << "1\r\n9999\r\n\"DISK000\"\r\n";
    std::ofstream(dir / "VX7-PGM.DTA", std::ios::binary) << std::string();
  }
  std::string params;
  // The whole conditional is worked out before +=, so each pass adds one quoted line, empty except
  // at positions 4 and 13, counted from 0.
  for (int i = 0; i < 48; ++i) params += i == 4 ? "\"VX7-FILE\"\r\n" : i == 13 ? "\"7\"\r\n" : "\"\"\r\n";
  std::ofstream(dir / "VX7-PGM.DTA", std::ios::binary) << params;

  vx::MachineConfig config;
  config.current_dir = dir.string();
  // The "d" in the keys picks this drive, which is why the report is looked for in the out folder.
  config.drives['D'] = (dir / "out").string();
  size_t bytes = 0;
  for (auto _ : state) {
    vx::ScriptedMachine pc(config);
    pc.type("\"3\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"REPORT\" Enter \"1\"");
    try {
      vx::SortPrintProgram(pc).run();
    } catch (const vx::ScriptEnd&) {
    }
    // Throws if the file doesn't exist, so keys that never reach the report stop the first round
    // instead of yielding a time.
    bytes = fs::file_size(dir / "out" / "REPORT.DTA");
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
  fs::remove_all(dir);
}
BENCHMARK(BM_ReportToDataFile9999)->Unit(benchmark::kMillisecond);

}  // namespace
