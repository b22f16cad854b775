// The entries of the collection as rows for the outside world, with the
// keys of its exports: image, member, disk, kind, path, long_path, size,
// date, attributes, crc32, sha1, category, description, state.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/collection_store.h"

namespace vx::shell {

struct CollectionRow {
  std::string image, member, disk, kind, path, long_path;
  int64_t size = 0;
  std::string date;  // ISO 8601, "" for none
  int attributes = 0;
  std::string crc32, sha1, category, description, state;
};

extern const char* const kCollectionKeys[14];

// "RHSVDA" letters of the attributes set.
std::string attributeLetters(int attributes);
nlohmann::ordered_json collectionJson(const CollectionRow& row);
std::string collectionCsvHeader();
std::string collectionCsvLine(const CollectionRow& row);
std::string collectionHtml(const std::vector<CollectionRow>& rows, const std::string& title);

// Every entry, image by image (by disk name, then path), in directory order.
void forEachCollectionRow(Collection& c, const std::function<void(const CollectionRow&)>& row);

// The category and description given to an entry ("" path: the disk).
struct Described {
  std::string category, description;
};
class DescriptionLookup {
 public:
  explicit DescriptionLookup(Collection& c);
  Described get(const std::string& image_sha1, const std::string& path);

 private:
  Statement q_;
};

}  // namespace vx::shell
