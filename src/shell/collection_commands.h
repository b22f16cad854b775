// The collection's sub-commands (scan, import, describe, dupes, stats) and
// the collection's side of find and export, each in its own file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vx::shell {

// --collection FILE on a sub-command.
void addCollectionOption(CLI::App& cmd, std::string& into);

void addScanCommand(CLI::App& app, int& status);
void addImportCommand(CLI::App& app, int& status);
void addDescribeCommand(CLI::App& app, int& status);
void addDupesCommand(CLI::App& app, int& status);
void addStatsCommand(CLI::App& app, int& status);

struct CollectionFind {
  std::string pattern;
  std::string collection;  // the file (already chosen)
  bool regex = false;
  bool description = false;
  bool category = false;
  std::string disk, size, date, image;
  std::string format;  // "", "jsonl", "csv"
};
int runCollectionFind(const CollectionFind& find);

struct CollectionExport {
  std::string collection;
  std::string format;  // csv, jsonl, html, vx7
  std::string output;
  std::vector<std::string> disks;
};
int runCollectionExport(const CollectionExport& e);

}  // namespace vx::shell
