#include "sortprint/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory_resource>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "common/text_rules.h"

namespace vx {

namespace {

std::string field(std::string_view record, size_t start, size_t width) {
  return padRight(midOf(record, start, width), width);
}

std::string namePart(std::string_view r) { return field(r, 1, 8); }
std::string extensionPart(std::string_view r) { return field(r, 10, 3); }
std::string fileName(std::string_view r) { return field(r, 1, 12); }
std::string diskName(std::string_view r) { return field(r, 13, 8); }
std::string category(std::string_view r) { return field(r, 21, 10); }

// MM/DD/YY as YY/MM/DD, so that dates sort by year first.
std::string yearFirstDate(std::string_view r) {
  const std::string date = field(r, 67, 8);
  return date.substr(6, 2) + "/" + date.substr(0, 2) + "/" + date.substr(3, 2);
}

}  // namespace

size_t report_key_width(SortKey sort_key) { return sort_field_width(sort_key) + (sort_key == SortKey::FileName ? 3 : 8); }

size_t sort_field_width(SortKey sort_key) {
  switch (sort_key) {
    case SortKey::FileName: return 8;
    case SortKey::DiskName: return 8;
    case SortKey::Category: return 10;
    case SortKey::Extension: return 3;
    case SortKey::Date: return 8;
  }
  return 0;
}

void put_report_key(std::string_view record, SortKey sort_key, char* out) {
  const char* r = record.data();
  switch (sort_key) {
    case SortKey::FileName:
      std::memcpy(out, r, 8);
      std::memcpy(out + 8, r + 9, 3);
      return;
    case SortKey::DiskName: std::memcpy(out, r + 12, 8); break;
    case SortKey::Category: std::memcpy(out, r + 20, 10); break;
    case SortKey::Extension: std::memcpy(out, r + 9, 3); break;
    case SortKey::Date: {
      const char year_first[8] = {r[72], r[73], '/', r[66], r[67], '/', r[69], r[70]};
      std::memcpy(out, year_first, 8);
      break;
    }
  }
  std::memcpy(out + sort_field_width(sort_key), r, 8);  // the name part
}

ReportKey build_report_key(std::string_view record, SortKey sort_key) {
  ReportKey k;
  if (record.size() >= 74) {
    // A whole record: the fields taken where they stand.
    char key[24];
    put_report_key(record, sort_key, key);
    k.key.assign(key, report_key_width(sort_key));
    k.sort_field.assign(key, sort_field_width(sort_key));
    return k;
  }
  switch (sort_key) {
    case SortKey::FileName:
      k.sort_field = namePart(record);
      k.key = k.sort_field + extensionPart(record);
      return k;
    case SortKey::DiskName: k.sort_field = diskName(record); break;
    case SortKey::Category: k.sort_field = category(record); break;
    case SortKey::Extension: k.sort_field = extensionPart(record); break;
    case SortKey::Date: k.sort_field = yearFirstDate(record); break;
  }
  k.key = k.sort_field + namePart(record);
  return k;
}

// For the file-name key the name part and extension, as the lists were
// sorted: the whole field with its dot would put a name of more than eight
// characters (a volume label, a subdirectory) elsewhere.
std::string merge_field(std::string_view record, SortKey sort_key) {
  switch (sort_key) {
    case SortKey::FileName: return namePart(record) + extensionPart(record);
    case SortKey::DiskName: return diskName(record);
    case SortKey::Category: return category(record);
    case SortKey::Extension: return extensionPart(record);
    case SortKey::Date: return yearFirstDate(record);
  }
  return {};
}

// The first letter of the file name, the disk name, the category, the
// extension, or the month of the date.
FieldPlace break_field_place(SortKey sort_key) {
  switch (sort_key) {
    case SortKey::FileName: return {0, 1};
    case SortKey::DiskName: return {12, 8};
    case SortKey::Category: return {20, 10};
    case SortKey::Extension: return {9, 3};
    case SortKey::Date: return {66, 2};
  }
  return {0, 0};
}

std::string break_field(std::string_view record, SortKey sort_key) {
  const FieldPlace f = break_field_place(sort_key);
  return field(record, f.start + 1, f.width);
}

bool in_range(std::string_view sort_field, std::string_view range_start,
              std::string_view range_end) {
  if (!range_start.empty() &&
      compareCodes(sort_field.substr(0, range_start.size()), range_start) < 0)
    return false;
  if (!range_end.empty() && compareCodes(sort_field.substr(0, range_end.size()), range_end) > 0)
    return false;
  return true;
}

namespace {

// The merge field's pieces as (start, width) in a record, from 0; the
// file-date field is the year, then the month, then the day (the "/"
// between them is the same in every record and decides nothing).
struct Piece {
  size_t start, width;
};
struct MergePieces {
  Piece piece[3];
  int count;
};
// The first n bytes of a and b compared by their codes, eight at a time.
inline int compareBytes(const char* a, const char* b, size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; n > 0; --n, ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

MergePieces mergePieces(SortKey sort_key) {
  switch (sort_key) {
    case SortKey::FileName: return {{{0, 8}, {9, 3}}, 2};
    case SortKey::DiskName: return {{{12, 8}}, 1};
    case SortKey::Category: return {{{20, 10}}, 1};
    case SortKey::Extension: return {{{9, 3}}, 1};
    case SortKey::Date: return {{{72, 2}, {66, 2}, {69, 2}}, 3};
  }
  return {{}, 0};
}

}  // namespace

int merge_choice(std::string_view record1, std::string_view record2, SortKey sort_key) {
  if (record1.size() >= 74 && record2.size() >= 74) {
    // Whole records: the fields compared where they stand.
    const MergePieces m = mergePieces(sort_key);
    for (int k = 0; k < m.count; ++k) {
      const int c = compareBytes(record1.data() + m.piece[k].start,
                                 record2.data() + m.piece[k].start, m.piece[k].width);
      if (c != 0) return c < 0 ? 1 : 2;
    }
    return compareBytes(record1.data(), record2.data(), 12) < 0 ? 1 : 2;
  }
  const int by_field = compareCodes(merge_field(record1, sort_key), merge_field(record2, sort_key));
  if (by_field != 0) return by_field < 0 ? 1 : 2;
  return compareCodes(fileName(record1), fileName(record2)) < 0 ? 1 : 2;
}

}  // namespace vx
