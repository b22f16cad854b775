// The ordering of a sorted report: the sort field and key of an entry, the
// range test, the in-place quicksort of a list, and the rule that merges a
// report's two separately sorted lists into one order while it is printed.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "sortprint/work_memory.h"

namespace vx {

// Menu choices 2 to 6, in that order.
enum class SortKey { FileName = 0, DiskName, Category, Extension, Date };

// A list of catalogue entries: the record numbers (from 1) in list order.
// While the list is built and sorted its keys stand beside it in a key table
// at the same positions.
struct SortList {
  std::vector<int> record_numbers;
  int count() const { return static_cast<int>(record_numbers.size()); }
};

struct ReportKey {
  std::string sort_field;  // what START and END are compared with
  std::string key;         // sort field + name part (file-name key: + extension)
};

// From an 82-byte catalogue record. For the file-date key the stored
// MM/DD/YY becomes YY/MM/DD.
ReportKey build_report_key(std::string_view record, SortKey sort_key);

// The widths of a report key and of its sort field (which begins it).
size_t report_key_width(SortKey sort_key);
size_t sort_field_width(SortKey sort_key);
// The key of a whole record (80 bytes or more) written to out, which takes
// report_key_width(sort_key) bytes: the same key as build_report_key's.
void put_report_key(std::string_view record, SortKey sort_key, char* out);

// The field that decides the merged order of two lists, and the field whose
// change starts a break (blank lines or a new page) in the report.
std::string merge_field(std::string_view record, SortKey sort_key);
std::string break_field(std::string_view record, SortKey sort_key);
// Where the break field stands in a whole record: (start from 0, width).
struct FieldPlace {
  size_t start, width;
};
FieldPlace break_field_place(SortKey sort_key);

// START and END as typed (empty: no bound). Each bound is compared with as
// many characters of the sort field as it has.
bool in_range(std::string_view sort_field, std::string_view range_start,
              std::string_view range_end);

// Keys of one width side by side in one block: key p (from 0) is the
// width bytes at p * width.
struct KeyTable {
  size_t width = 0;
  std::pmr::string bytes;
  size_t count() const { return width ? bytes.size() / width : 0; }
  std::string_view key(size_t p) const { return std::string_view(bytes).substr(p * width, width); }
  // Room for the next key, to be written in place.
  char* append() {
    bytes.resize(bytes.size() + width);
    return bytes.data() + bytes.size() - width;
  }
  void clear() { bytes.clear(); }
  // Clears and gives the room back to where it came from (an assignment
  // could keep it).
  void release() {
    std::pmr::string none(bytes.get_allocator());
    bytes.swap(none);
  }
};

// Sorts keys ascending by character codes, moving the record numbers along
// with every exchange. Non-recursive; the smaller part of each split is
// sorted first, so the pending ranges stay few. Gives the greatest number of
// ranges that were pending at once.
// A stretch of keys that are all different is put in order at once: every
// method leaves such keys in the one order there is. Only stretches that
// hold equal keys go through the method's steps, and the count of pending
// ranges covers those.
int sort_list(std::vector<std::string>& keys, std::vector<int>& record_numbers);
// The same order for the record numbers of a table's keys; the table stays
// as it is, since a sorted list keeps only its record numbers.
// Its tables are taken from `work` when there is one.
int sort_list(const KeyTable& keys, std::vector<int>& record_numbers, WorkMemory* work = nullptr);

// Which of two current records is reported next: 1 or 2. Smaller merge
// field first; on equal merge fields the smaller file name field; on equal
// file names too, the entry of list 2.
int merge_choice(std::string_view record1, std::string_view record2, SortKey sort_key);

}  // namespace vx
