// The ordering of a sorted report: the sort field and key of an entry, the
// range test, the in-place quicksort of a list, and the rule that merges a
// report's two separately sorted lists into one order while it is printed.
#pragma once

#include <string>
#include <vector>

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
ReportKey build_report_key(const std::string& record, SortKey sort_key);

// The field that decides the merged order of two lists, and the field whose
// change starts a break (blank lines or a new page) in the report.
std::string merge_field(const std::string& record, SortKey sort_key);
std::string break_field(const std::string& record, SortKey sort_key);

// START and END as typed (empty: no bound). Each bound is compared with as
// many characters of the sort field as it has.
bool in_range(const std::string& sort_field, const std::string& range_start,
              const std::string& range_end);

// Sorts keys ascending by character codes, moving the record numbers along
// with every exchange. Non-recursive; the smaller part of each split is
// sorted first, so the pending ranges stay few. Gives the greatest number of
// ranges that were pending at once.
int sort_list(std::vector<std::string>& keys, std::vector<int>& record_numbers);

// Which of two current records is reported next: 1 or 2. Smaller merge
// field first; on equal merge fields the smaller file name field; on equal
// file names too, the entry of list 2.
int merge_choice(const std::string& record1, const std::string& record2, SortKey sort_key);

}  // namespace vx
