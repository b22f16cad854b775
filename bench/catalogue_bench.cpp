// Reading the catalogue at its largest: a disk index of 200 disks and a
// record file of 9999 records, parsed in memory and read record by record
// through a record file on a host folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/catalogue.h"
#include "common/text_rules.h"
#include "platform/dos_files.h"
#include "platform/drives.h"

namespace {

// An index at both limits. Each disk gets 49 records in a row: d = 0 covers 1 to 49, d = 1 covers
// 50 to 98. The record file below puts 50 on a disk, so the two don't describe the same catalogue;
// the benchmarks here use them separately.
vx::DiskIndex fullIndex() {
  vx::DiskIndex index;
  for (int d = 0; d < vx::kMaxDisks; ++d) {
    vx::DiskEntry e;
    // Adding 1000 and dropping the first digit pads the number to three places: d = 7 gives 1007,
    // then "007", so DISK007.
    std::string name = "DISK" + std::to_string(1000 + d).substr(1);
    e.text = vx::padRight(name, 8) + vx::formatText(d % 4 + 1) + vx::freeSpaceText(" 12");
    e.first = d * 49 + 1;
    e.last = d * 49 + 49;
    index.disks.push_back(e);
  }
  index.record_count = vx::kMaxRecords;
  return index;
}

std::string fullRecordFile() {
  std::string out;
  out.reserve(static_cast<size_t>(vx::kMaxRecords + 1) * vx::kRecordLength);
  for (int n = 1; n <= vx::kMaxRecords; ++n) {
    vx::CatalogueRecord r;
    std::string digits = std::to_string(n);
    // The zeros bring the number to seven digits, so 42 becomes F0000042.DAT, which fills the 12
    // characters exactly.
    r.file_name = vx::padRight("F" + std::string(7 - digits.size(), '0') + digits + ".DAT", 12);
    // n counts from 1, hence n - 1: records 1 to 50 fall on DISK000, record 51 starts DISK001.
    r.disk_name = vx::padRight("DISK" + std::to_string(1000 + (n - 1) / 50).substr(1), 8);
    r.category = vx::padRight("Text", 10);
    r.description = vx::padRight("description of file " + digits, 36);
    r.date = "03/05/85";
    r.size = vx::sizeField(n * 7);
    out += r.bytes();
  }
  return out + vx::addEndMarkerBytes();
}

void BM_ParseDiskIndex200(benchmark::State& state) {
  // Built before the loop, so that only the parsing is timed.
  const std::string text = vx::formatDiskIndex(fullIndex());
  for (auto _ : state) {
    vx::DiskIndex index;
    std::string problem;
    bool ok = vx::parseDiskIndex(text, index, problem);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(index);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDiskIndex200);

void BM_FormatDiskIndex200(benchmark::State& state) {
  const vx::DiskIndex index = fullIndex();
  for (auto _ : state) {
    std::string text = vx::formatDiskIndex(index);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatDiskIndex200);

void BM_ParseRecords9999(benchmark::State& state) {
  const std::string file = fullRecordFile();
  for (auto _ : state) {
    int deleted = 0;
    for (int n = 0; n < vx::kMaxRecords; ++n) {
      // Here n counts from 0 because it is a byte offset in records; the copy made by substr is
      // part of the measured time.
      vx::CatalogueRecord r = vx::CatalogueRecord::parse(
          file.substr(static_cast<size_t>(n) * vx::kRecordLength, vx::kRecordLength));
      // The sum uses every parsed record, so the parsing can't be dropped as dead work.
      deleted += r.deletedForRead();
    }
    benchmark::DoNotOptimize(deleted);
  }
  state.counters["records"] = vx::kMaxRecords;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseRecords9999);

// Every record read one at a time from the file on disk, as the programs do.
void BM_ReadRecordFile9999(benchmark::State& state) {
  // mkdtemp writes the final name over the X's, so this must be a writable array, and it must
  // outlive dir, which points into it.
  char tmpl[] = "/tmp/vx-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = fullRecordFile();
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // drive opens it.
  std::ofstream(std::string(dir) + "/VX7-FILE.DTA", std::ios::binary) << file;
  std::unique_ptr<vx::Drive> drive = vx::makeFolderDrive(dir);
  for (auto _ : state) {
    // Opened and closed inside the loop, so both are part of the measured time.
    vx::RecordFile records(drive->openRandom("VX7-FILE.DTA"), vx::kRecordLength);
    int deleted = 0;
    for (int n = 1; n <= vx::kMaxRecords; ++n)
      deleted += vx::CatalogueRecord::parse(records.read(n)).deletedForRead();
    records.close();
    benchmark::DoNotOptimize(deleted);
  }
  state.counters["records"] = vx::kMaxRecords;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadRecordFile9999);

}  // namespace
