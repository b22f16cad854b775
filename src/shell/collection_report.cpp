// volarix dupes and volarix stats: what the collection holds twice, and
// what it holds in all.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "shell/collection_commands.h"
#include "shell/collection_store.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {

struct DupesOptions {
  std::string collection;
  std::string format;
};

// Runs one query for the groups and, inside its loop, a second for the members of each group.
// Neither looks at images.missing, so copies on missing images are listed as well. The exit status
// tells whether there was at least one group.
int runDupes(const DupesOptions& o) {
  Collection c(collectionPath(o.collection), Collection::Mode::kRead);
  // Groups of the same contents: empty files are left out (every empty
  // file is the same), largest first.
  Statement groups(c,
                   "SELECT sha1, size, count(*) FROM files WHERE sha1 IS NOT NULL AND "
                   "kind='file' AND size > 0 GROUP BY sha1 HAVING count(*) > 1 "
                   "ORDER BY size DESC, sha1");
  // Prepared once and run again for each group. Column 3 is the long path and column 4 the path,
  // which is why the JSON below reads them in the opposite order.
  Statement copies(c,
                   "SELECT i.disk, i.path, i.member, f.long_path, f.path FROM files f JOIN images i "
                   "ON i.id = f.image_id WHERE f.sha1 = ?1 ORDER BY i.disk, i.path, f.seq");
  std::string out;
  int n = 0;
  while (groups.step()) {
    const std::string sha1 = groups.text(0);
    const int64_t size = groups.integer(1);
    ++n;
    nlohmann::ordered_json j;
    if (o.format == "jsonl") {
      j["sha1"] = sha1;
      j["size"] = size;
      j["copies"] = nlohmann::ordered_json::array();
    } else {
      out += sha1 + "  " + std::to_string(size) + " bytes, " + std::to_string(groups.integer(2)) +
             " copies\n";
    }
    copies.bind(1, sha1);
    while (copies.step()) {
      if (o.format == "jsonl") {
        j["copies"].push_back({{"disk", copies.text(0)},
                               {"image", copies.text(1)},
                               {"member", copies.text(2)},
                               {"path", copies.text(4)},
                               {"long_path", copies.text(3)}});
      } else {
        out += "  " + copies.text(0) + "  " + copies.text(3) + "  (" + copies.text(1) + ")\n";
      }
    }
    // Rewinds the statement so that the next group can bind its own sha1.
    copies.reset();
    // The replace handler puts U+FFFD for bytes that are not valid UTF-8; the default handler
    // would throw on such a name and end the listing.
    if (o.format == "jsonl")
      out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Keeps memory bounded on large collections. The check comes after a whole group, so the text
    // can pass 65536 bytes by the length of one group.
    if (out.size() > (1 << 16)) {
      std::cout << out;
      out.clear();
    }
  }
  std::cout << out;
  std::cout.flush();
  // A failed write leaves the stream in its error state, so one check after the flush also covers
  // the pieces written in the loop.
  if (!std::cout) throw CommandError("the output could not be written");
  return n > 0 ? kExitDone : kExitNothingFound;
}

struct StatsOptions {
  std::string collection;
};

int runStats(const StatsOptions& o) {
  Collection c(collectionPath(o.collection), Collection::Mode::kRead);
  // For queries that give exactly one row, such as an aggregate without GROUP BY; that is why the
  // result of step() is not looked at.
  auto one = [&](const char* sql) {
    Statement q(c, sql);
    q.step();
    return q.integer(0);
  };
  std::string out;
  out += "images:   " + std::to_string(one("SELECT count(*) FROM images")) + " (" +
         std::to_string(one("SELECT count(*) FROM images WHERE state='damaged'")) + " damaged, " +
         std::to_string(one("SELECT count(*) FROM images WHERE missing=1")) + " missing)\n";
  out += "files:    " + std::to_string(one("SELECT count(*) FROM files WHERE kind='file'")) +
         " in " + std::to_string(one("SELECT count(*) FROM files WHERE kind='dir'")) +
         " subdirectories\n";
  // sum() over no rows is NULL; coalesce makes it 0.
  out += "bytes:    " +
         std::to_string(one("SELECT coalesce(sum(size), 0) FROM files WHERE kind='file'")) + "\n";
  out += "by format:\n";
  {
    Statement q(c, "SELECT format, count(*) FROM images GROUP BY format ORDER BY count(*) DESC, format");
    while (q.step()) {
      char line[96];
      // The cast matches %lld, since int64_t is plain long on some platforms.
      std::snprintf(line, sizeof line, "  %-18s %8lld images\n", q.text(0).c_str(),
                    static_cast<long long>(q.integer(1)));
      out += line;
    }
  }
  out += "by year (files):\n";
  {
    // GROUP BY 1 and ORDER BY 1 mean the first result column. A date of 1994-05-01 counts under
    // 1994, and a NULL date under 'no date', which sorts after the years because digits come
    // before letters.
    Statement q(c,
                "SELECT coalesce(substr(date, 1, 4), 'no date'), count(*), sum(size) FROM files "
                "WHERE kind='file' GROUP BY 1 ORDER BY 1");
    while (q.step()) {
      char line[96];
      std::snprintf(line, sizeof line, "  %-8s %10lld files %14lld bytes\n", q.text(0).c_str(),
                    static_cast<long long>(q.integer(1)), static_cast<long long>(q.integer(2)));
      out += line;
    }
  }
  {
    Statement q(c, "SELECT path, member, damage FROM images WHERE state='damaged' ORDER BY path");
    bool first = true;
    while (q.step()) {
      // The heading waits for the first row, so a collection without damaged images shows none.
      if (first) out += "damaged images:\n";
      first = false;
      std::string damage = q.text(2);
      // Damage text may span lines; joining them with semicolons keeps one image to a line.
      for (char& ch : damage)
        if (ch == '\n') ch = ';';
      out += "  " + q.text(0) + (q.text(1).empty() ? "" : " [" + q.text(1) + "]") + ": " + damage + "\n";
    }
  }
  std::cout << out;
  std::cout.flush();
  if (!std::cout) throw CommandError("the output could not be written");
  return kExitDone;
}

}  // namespace

void addDupesCommand(CLI::App& app, int& status) {
  // The options are shared because CLI11 fills them and runs the callback during parsing, after
  // this function has returned; the callback's copy of the pointer keeps them alive. status is
  // held by reference and must last as long.
  auto o = std::make_shared<DupesOptions>();
  CLI::App* cmd = app.add_subcommand(
      "dupes", "Groups of files of the same contents on different disks or paths, largest first");
  addCollectionOption(*cmd, o->collection);
  // Left out, format stays empty, and runDupes takes that to mean plain text.
  cmd->add_option("--format", o->format, "jsonl: one group a line")
      ->check(CLI::IsMember({"jsonl"}));
  cmd->callback([o, &status] { status = runDupes(*o); });
}

void addStatsCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<StatsOptions>();
  CLI::App* cmd = app.add_subcommand(
      "stats", "What the collection holds: images, files, bytes, by format and year, the damaged");
  addCollectionOption(*cmd, o->collection);
  cmd->callback([o, &status] { status = runStats(*o); });
}

}  // namespace vx::shell
