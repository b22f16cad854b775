// The purge (main menu option 8) of a full catalogue: 9999 records of 200
// disks, a third of them deleted, compacted by VX7-READ on a scripted machine
// in a host folder. The start-up alone (parameters, index, help page) is
// measured too, so that the purge's own share is the difference.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/catalogue.h"
#include "common/parameters.h"
#include "common/text_rules.h"
#include "platform/scripted_machine.h"
#include "read/disk_read_program.h"

namespace {

struct Catalogue {
  std::string dta, dt2;
  int live_records = 0;
};

// 200 disks of 50 records (the last of 49); every third disk's records are
// marked deleted and the disk is gone from the index.
Catalogue fullCatalogue() {
  // With 200 disks, every d with d % 3 == 1 is deleted: 67 disks, the short last one (d = 199)
  // among them. That makes 66 * 50 + 49 = 3349 deleted records, and leaves 6650 live ones on 133
  // disks.
  Catalogue cat;
  vx::DiskIndex index;
  int n = 0;
  for (int d = 0; d < vx::kMaxDisks; ++d) {
    const std::string disk = "DISK" + std::to_string(1000 + d).substr(1);
    const bool deleted = d % 3 == 1;
    // 199 * 50 + 49 = 9999, the most records a catalogue holds.
    const int count = d == vx::kMaxDisks - 1 ? 49 : 50;
    vx::DiskEntry entry;
    entry.text = vx::padRight(disk, 8) + vx::formatText(2) + vx::freeSpaceText(" 12");
    // Deleted disks use up record numbers too, so the ranges in the index have gaps: d = 0 covers
    // 1 to 50 and d = 2 covers 101 to 150.
    entry.first = n + 1;
    for (int i = 0; i < count; ++i) {
      ++n;
      if (deleted) {
        cat.dta += vx::deletedRecordBytes();
        continue;
      }
      vx::CatalogueRecord r;
      // The first record of a disk is its volume entry, with the disk's own name as the file name.
      if (i == 0) {
        r.file_name = vx::padRight(disk, 12);
        r.category = vx::kVolumeCategory;
      } else {
        r.file_name = vx::padRight("F" + std::to_string(10000 + i).substr(1) + ".DAT", 12);
        r.category = vx::padRight("Text", 10);
        r.description = vx::padRight("file " + std::to_string(n), 36);
        r.date = "03/05/85";
        r.size = vx::sizeField(n);
      }
      r.disk_name = vx::padRight(disk, 8);
      cat.dta += r.bytes();
      ++cat.live_records;
    }
    entry.last = n;
    if (!deleted) index.disks.push_back(entry);
  }
  cat.dta += vx::addEndMarkerBytes();
  // Counts deleted records as well, since they still take up room in the record file.
  index.record_count = n;
  cat.dt2 = vx::formatDiskIndex(index);
  return cat;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Owns a temporary folder with the parameter file in it, and removes the folder at the end. Check
// ok() before using it: dir_ stays empty when the folder can't be made. For a run, call
// writeCatalogue first, then run, then index to see what the program left.
class Package {
 public:
  Package() {
    char tmpl[] = "/tmp/vx-bench-XXXXXX";
    if (const char* d = mkdtemp(tmpl)) dir_ = d;
    config_.current_dir = dir_;
    config_.printer_file = dir_ + "/PRINTER.PRN";
    vx::Parameters p = vx::Parameters::builtIn();
    p.item(vx::kCode15cpi) = "";
    p.item(vx::kForegroundNumber) = " 7";
    p.item(vx::kBackgroundNumber) = " 0";
    p.item(vx::kHighlightNumber) = "15";
    writeFile(dir_ + "/" + vx::kParameterFileName, vx::formatParameterFile(p));
  }
  ~Package() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool ok() const { return !dir_.empty(); }

  void writeCatalogue(const Catalogue& cat) {
    writeFile(dir_ + "/VX7-FILE.DTA", cat.dta);
    writeFile(dir_ + "/VX7-FILE.DT2", cat.dt2);
  }
  // Builds a new machine and program each time, so no state but the files passes from one run to
  // the next. Running out of keys raises ScriptEnd, which is the expected end of a script here and
  // not a failure.
  void run(const std::string& script) {
    vx::ScriptedMachine machine(config_);
    machine.type(script);
    try {
      vx::DiskReadProgram program(machine);
      program.run();
    } catch (const vx::ScriptEnd&) {
    }
  }
  std::string index() const {
    std::ifstream in(dir_ + "/VX7-FILE.DT2", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string dir_;
  vx::MachineConfig config_;
};

// The catalogue is written again before each run, with the clock stopped, because a purge rewrites
// the files and a second one would find nothing left to compact.
void runBench(benchmark::State& state, const std::string& script) {
  Package package;
  if (!package.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const Catalogue cat = fullCatalogue();
  for (auto _ : state) {
    state.PauseTiming();
    package.writeCatalogue(cat);
    state.ResumeTiming();
    package.run(script);
  }
  // Read back from the last run, so the counters show what the script did to the index:
  // records_after can be held against live_records.
  vx::DiskIndex index;
  std::string problem;
  vx::parseDiskIndex(package.index(), index, problem);
  state.counters["records_after"] = index.record_count;
  state.counters["disks_after"] = static_cast<double>(index.disks.size());
  state.counters["live_records"] = cat.live_records;
}

void BM_ReadStartOnly9999(benchmark::State& state) { runBench(state, "Enter"); }
BENCHMARK(BM_ReadStartOnly9999)->Unit(benchmark::kMillisecond);

// The same script as the start-up benchmark plus the menu key, so subtracting that time leaves the
// purge.
void BM_ReadPurge9999(benchmark::State& state) { runBench(state, "Enter \"8\""); }
BENCHMARK(BM_ReadPurge9999)->Unit(benchmark::kMillisecond);

}  // namespace
