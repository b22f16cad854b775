/*
 * Turns the collection's file entries into rows and writes rows as JSON, CSV or HTML.
 * forEachCollectionRow joins images, files and descriptions and hands each row to a callback; the
 * formatting functions take such rows and touch no database. The three formats share the same
 * fourteen columns in the same order. DescriptionLookup fetches a single description by image
 * SHA-1 and path, the same pair the join uses.
 */
#include "shell/collection_rows.h"

namespace vx::shell {

// The order is a contract: the fields arrays in collectionCsvLine and collectionHtml follow it by
// position, and collectionJson spells the keys out again. A new column has to go into all four
// places, along with the counts of 14.
const char* const kCollectionKeys[14] = {"image", "member",     "disk",       "kind",
                                         "path",  "long_path",  "size",       "date",
                                         "attributes", "crc32", "sha1",       "category",
                                         "description", "state"};

// Letters come in the order of the bits, so 0x21 gives "RA" and 0 gives an empty string. Higher
// bits are ignored.
std::string attributeLetters(int a) {
  std::string s;
  if (a & 0x01) s += 'R';
  if (a & 0x02) s += 'H';
  if (a & 0x04) s += 'S';
  if (a & 0x08) s += 'V';
  if (a & 0x10) s += 'D';
  if (a & 0x20) s += 'A';
  return s;
}

nlohmann::ordered_json collectionJson(const CollectionRow& r) {
  nlohmann::ordered_json j;
  j["image"] = r.image;
  j["member"] = r.member;
  j["disk"] = r.disk;
  j["kind"] = r.kind;
  j["path"] = r.path;
  j["long_path"] = r.long_path;
  j["size"] = r.size;
  // An empty date, crc32 or sha1 becomes JSON null, while the other texts stay as empty strings.
  j["date"] = r.date.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.date);
  j["attributes"] = attributeLetters(r.attributes);
  j["crc32"] = r.crc32.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.crc32);
  j["sha1"] = r.sha1.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.sha1);
  j["category"] = r.category;
  j["description"] = r.description;
  j["state"] = r.state;
  return j;
}

namespace {

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" disk becomes "5"" disk".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Works byte by byte, which leaves UTF-8 names whole, as none of the four characters can occur
// inside a multi-byte sequence.
std::string html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string collectionCsvHeader() {
  std::string line;
  // The empty line marks the first key, which gets no comma before it.
  for (const char* k : kCollectionKeys) line += (line.empty() ? "" : ",") + std::string(k);
  return line + "\r\n";
}

std::string collectionCsvLine(const CollectionRow& r) {
  const std::string fields[14] = {r.image, r.member, r.disk, r.kind, r.path, r.long_path,
                                  std::to_string(r.size), r.date, attributeLetters(r.attributes),
                                  r.crc32, r.sha1, r.category, r.description, r.state};
  std::string line;
  for (int i = 0; i < 14; ++i) {
    if (i) line += ',';
    line += csvField(fields[i]);
  }
  return line + "\r\n";
}

// Builds the whole page in memory. The title and every field pass through html(), since names from
// disks may hold markup characters.
std::string collectionHtml(const std::vector<CollectionRow>& rows, const std::string& title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      html(title) +
      "</title>\n<style>body{font-family:sans-serif;margin:1em}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left}th{background:#eee}"
      "td.n{text-align:right}</style></head><body>\n<h1>" +
      html(title) + "</h1>\n<p>" + std::to_string(rows.size()) +
      " entries</p>\n<table>\n<thead><tr>";
  for (const char* k : kCollectionKeys) out += "<th>" + std::string(k) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const CollectionRow& r : rows) {
    const std::string fields[14] = {r.image, r.member, r.disk, r.kind, r.path, r.long_path,
                                    std::to_string(r.size), r.date,
                                    attributeLetters(r.attributes), r.crc32, r.sha1, r.category,
                                    r.description, r.state};
    out += "<tr>";
    // Index 6 is the size, the one column aligned to the right.
    for (int i = 0; i < 14; ++i)
      out += (i == 6 ? "<td class=\"n\">" : "<td>") + html(fields[i]) + "</td>";
    out += "</tr>\n";
  }
  out += "</tbody></table>\n</body></html>\n";
  return out;
}

// Images without files give no row, while files without a description keep theirs through the LEFT
// JOIN. Descriptions hang on the image's SHA-1, so identical images share them.
void forEachCollectionRow(Collection& c, const std::function<void(const CollectionRow&)>& each) {
  Statement q(c,
              "SELECT i.path, i.member, i.disk, f.kind, f.path, f.long_path, f.size, f.date, "
              "f.attributes, f.crc32, f.sha1, d.category, d.description, f.damage, i.missing "
              "FROM images i JOIN files f ON f.image_id = i.id "
              "LEFT JOIN descriptions d ON d.image_sha1 = i.sha1 AND d.path = f.path "
              "ORDER BY i.disk, i.path, i.member, f.seq");
  // One row object is filled anew for each entry; a callback that wants to keep a row must copy
  // it.
  CollectionRow r;
  while (q.step()) {
    r.image = q.text(0);
    r.member = q.text(1);
    r.disk = q.text(2);
    r.kind = q.text(3);
    r.path = q.text(4);
    r.long_path = q.text(5);
    r.size = q.integer(6);
    r.date = q.text(7);
    r.attributes = static_cast<int>(q.integer(8));
    r.crc32 = q.text(9);
    r.sha1 = q.text(10);
    r.category = q.text(11);
    r.description = q.text(12);
    // Missing wins over damaged: a file with damage text on a missing image reads "missing". The
    // damage is that of the file, not of its image.
    r.state = q.integer(14) ? "missing" : q.text(13).empty() ? "sound" : "damaged";
    each(r);
  }
}

DescriptionLookup::DescriptionLookup(Collection& c)
    : q_(c, "SELECT category, description FROM descriptions WHERE image_sha1=?1 AND path=?2") {}

// Without a match the result stays as Described starts out. The columns are read before reset(),
// which readies the statement for the next call.
Described DescriptionLookup::get(const std::string& sha1, const std::string& path) {
  q_.bind(1, sha1).bind(2, path);
  Described d;
  if (q_.step()) {
    d.category = q_.text(0);
    d.description = q_.text(1);
  }
  q_.reset();
  return d;
}

}  // namespace vx::shell
