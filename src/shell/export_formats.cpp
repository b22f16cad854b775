/*
 * Turns the rows of a catalogue into three texts: CSV, JSON Lines and one HTML page that carries
 * its own style and script. CSV and JSON go straight through the rows in the order given, while
 * the page first gathers the rows by disk and then writes them twice, once in a section per disk
 * and once in one big table. The script pairs the two copies by position and finds its parts by
 * ids, data-col names and cell order, so the markup written here and the script text have to
 * change together.
 */
#include "shell/export_formats.h"

#include <map>

namespace vx::shell {

// The CSV heading, in the same order as the values fields() returns; a column added to one must be
// added to the other, and csvText counts on nine. fillJsonRow uses the same names for its keys.
const char* const kColumns[9] = {"disk", "name",     "kind",   "category", "description",
                                 "date", "size",     "format", "free_k"};

namespace {

// A missing number gives an empty field and a known 0 gives "0", so the two stay apart. The page's
// script relies on this when it sorts: an empty size counts as -1 and comes before 0.
std::string numberOrEmpty(const std::optional<long long>& n) {
  return n ? std::to_string(*n) : "";
}

std::vector<std::string> fields(const CatalogueRow& r) {
  return {r.disk, r.name,           r.kind,   r.category,          r.description,
          r.date, numberOrEmpty(r.size), r.format, numberOrEmpty(r.free_k)};
}

// A field in double quotes when it holds a comma, a quote or a line break;
// quotes inside doubled.
void appendCsvField(std::string& out, const std::string& f) {
  // An empty or plain field goes out bare. As an example, 5" disk, old becomes "5"" disk, old":
  // the inner quote is doubled and the comma no longer splits the field.
  if (f.find_first_of(",\"\r\n") == std::string::npos) {
    out += f;
    return;
  }
  out += '"';
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Works byte by byte, which leaves UTF-8 whole, since the bytes of a longer character are all 0x80
// or above. Text must pass through once only: a second pass would replace the ampersands written
// by the first.
void appendHtml(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// Three parts depend on code elsewhere: the grid of #whole names seven column widths, one for each
// of kPageColumns; the narrow layout takes its labels from the data-label attributes that
// appendRow writes; and the rule for [hidden] needs its !important, because the display rules for
// the rows of #whole would otherwise keep showing what a search has hidden.
const char* const kStyle = R"(
:root { color-scheme: light dark; --line: #8884; --head: #8882; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, sans-serif; margin: 0 auto; padding: 1rem; max-width: 80rem; }
h1 { font-size: 1.4rem; margin: 0 0 .5rem; overflow-wrap: anywhere; }
h2 { font-size: 1.15rem; margin: 1.6rem 0 .2rem; font-family: ui-monospace, monospace; }
.facts { margin: 0 0 .4rem; opacity: .8; }
.sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0);
      white-space: nowrap; }
form { display: flex; flex-wrap: wrap; gap: .4rem .8rem; align-items: end; margin: 0 0 .4rem; }
#search { width: 28rem; max-width: 100%; font: inherit; padding: .45rem .6rem; }
form label { display: inline-flex; flex-direction: column; font-size: .85rem; }
form input[data-col] { font: inherit; width: 8rem; padding: .2rem .4rem; }
#columns[open] { display: flex; flex-wrap: wrap; gap: .4rem .8rem; align-items: end; }
#columns summary { cursor: pointer; align-self: center; }
fieldset { border: 0; padding: 0; margin: 0; display: flex; gap: .8rem; }
fieldset label { flex-direction: row; align-items: center; gap: .3rem; font-size: inherit; }
nav summary { cursor: pointer; }
#count { margin: .2rem 0; opacity: .8; }
nav ul { list-style: none; padding: 0; margin: .2rem 0; display: flex; flex-wrap: wrap; gap: .2rem .7rem;
         font-family: ui-monospace, monospace; }
section { content-visibility: auto; contain-intrinsic-size: auto 24rem; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .3rem .5rem; border-bottom: 1px solid var(--line);
         vertical-align: top; }
th { background: var(--head); white-space: nowrap; }
th button { font: inherit; font-weight: 600; color: inherit; background: none; border: 0; padding: 0;
            cursor: pointer; text-align: inherit; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.name { font-family: ui-monospace, monospace; white-space: nowrap; }
[hidden] { display: none !important; }
/* The one table: rows on a grid of fixed columns, in groups of rows that
   the browser lays out only when they come near the screen. */
#whole table, #whole thead, #whole tbody { display: block; }
#whole tr { display: grid;
            grid-template-columns: 6.5rem 9rem 7rem 7.5rem minmax(8rem, 1fr) 6.5rem 5.5rem; }
#whole tbody { content-visibility: auto; contain-intrinsic-size: auto 3000px; }
@media (max-width: 700px) {
  #whole thead, #whole thead tr { display: flex; flex-wrap: wrap; gap: .3rem; }
  #whole tr { display: block; }
  body { padding: .6rem; }
  thead, thead tr { display: flex; flex-wrap: wrap; gap: .3rem; margin: 0 0 .4rem; }
  th { border-radius: 1rem; padding: .15rem .6rem; font-weight: 500; }
  table, tbody, tbody tr, td { display: block; width: 100%; }
  tbody tr { border: 1px solid var(--line); border-radius: .4rem; margin: 0 0 .5rem; padding: .3rem; }
  td { border: 0; padding: .1rem .3rem; text-align: left; }
  td.num { text-align: left; }
  td::before { content: attr(data-label) ": "; font-weight: 600; }
  td:empty { display: none; }
}
)";

// The page's script. The text of every row is read once into an index (a
// row's cells, lowered, and all of them joined); a search runs over the
// index a few milliseconds after the last key (at once on Enter) and
// touches only the rows whose state changes, in the view on show; the
// other view is brought up to date when it is shown.
const char* const kScript = R"(
(function () {
  'use strict';
  var COLS = ['disk', 'name', 'kind', 'category', 'description', 'date', 'size'];
  var form = document.getElementById('filters');
  var box = document.getElementById('search');
  var fields = Array.prototype.slice.call(form.querySelectorAll('input[data-col]'));
  var count = document.getElementById('count');
  var said = document.getElementById('said');
  var views = [document.getElementById('by-disk'), document.getElementById('whole')];
  var groups = Array.prototype.slice.call(views[1].querySelectorAll('tbody'));
  var wholeRows = views[1].querySelectorAll('tbody tr');
  var GROUP = groups.length ? groups[0].rows.length : 1;
  var sections = Array.prototype.slice.call(views[0].querySelectorAll('section'));
  var recs = [], files = 0, n = 0;
  groups.forEach(function (g) { g.vxShown = g.rows.length; });
  sections.forEach(function (sec) {
    var rows = sec.querySelector('tbody').rows;
    sec.vxRecs = [];
    sec.vxShown = rows.length;
    for (var i = 0; i < rows.length; i++, n++) {
      var whole = wholeRows[n], c = rows[i].cells;
      var cells = [whole.cells[0].textContent];
      for (var k = 0; k < c.length; k++) cells.push(c[k].textContent);
      var low = cells.map(function (t) { return t.toLowerCase(); });
      var r = { cells: cells, low: low, all: low.join('\n'), rows: [rows[i], whole],
                shown: [true, true], hit: true, file: cells[2] === 'file', at: n, section: sec,
                group: groups[Math.floor(n / GROUP)] };
      if (r.file) files++;
      recs.push(r);
      sec.vxRecs.push(r);
    }
  });
  var view = 0, stale = [false, false], filtering = false;
  function query() {
    var q = { all: box.value.trim().toLowerCase(), cols: [] };
    fields.forEach(function (f) {
      var v = f.value.trim().toLowerCase();
      if (v) q.cols.push([COLS.indexOf(f.getAttribute('data-col')), v]);
    });
    return q;
  }
  // Shows the rows of view v as the last search left them.
  function apply(v) {
    for (var i = 0; i < recs.length; i++) {
      var r = recs[i];
      if (r.shown[v] === r.hit) continue;
      r.shown[v] = r.hit;
      r.rows[v].hidden = !r.hit;
      if (v === 0) r.section.vxShown += r.hit ? 1 : -1;
      else r.group.vxShown += r.hit ? 1 : -1;
    }
    (v === 0 ? sections : groups).forEach(hideEmpty);
    stale[v] = false;
  }
  // A section or group of rows with no row shown is hidden; a group not
  // yet laid out holds the place of the rows it shows.
  function hideEmpty(s) {
    var empty = s.vxShown === 0;
    if (s.hidden !== empty) s.hidden = empty;
    if (s.tagName === 'TBODY') s.style.containIntrinsicSize = 'auto ' + s.vxShown * 30 + 'px';
  }
  function search() {
    var q = query(), shownFiles = 0;
    filtering = q.all !== '' || q.cols.length > 0;
    for (var i = 0; i < recs.length; i++) {
      var r = recs[i], hit = !q.all || r.all.indexOf(q.all) >= 0;
      for (var j = 0; hit && j < q.cols.length; j++) hit = r.low[q.cols[j][0]].indexOf(q.cols[j][1]) >= 0;
      r.hit = hit;
      if (hit && r.file) shownFiles++;
    }
    apply(view);
    stale[1 - view] = true;
    count.textContent = (filtering ? shownFiles + ' of ' : '') + files + (files === 1 ? ' file' : ' files');
    keepInLink();
  }
  var timer = 0;
  function soon() { clearTimeout(timer); timer = setTimeout(search, 6); }
  box.addEventListener('input', soon);
  fields.forEach(function (f) { f.addEventListener('input', soon); });
  form.addEventListener('submit', function (e) { e.preventDefault(); clearTimeout(timer); search(); });

  function show(v) {
    view = v;
    views[v].hidden = false;
    views[1 - v].hidden = true;
    if (stale[v]) apply(v);
    keepInLink();
  }
  form.querySelectorAll('input[name=view]').forEach(function (radio) {
    radio.addEventListener('change', function () { if (radio.checked) show(radio.value === 'all' ? 1 : 0); });
  });

  var order = { col: -1, dir: 1 };
  var collator = new Intl.Collator(undefined, { numeric: false, sensitivity: 'base' });
  function sortBy(col, dir) {
    order = { col: col, dir: dir };
    var num = COLS[col] === 'size';
    function cmp(a, b) {
      var x = a.cells[col], y = b.cells[col], c;
      if (num) c = (x === '' ? -1 : Number(x)) - (y === '' ? -1 : Number(y));
      else c = collator.compare(x, y);
      return c * dir || a.at - b.at;
    }
    var list = recs.slice().sort(cmp);
    groups.forEach(function (g, k) {
      var frag = document.createDocumentFragment();
      g.vxShown = 0;
      for (var i = k * GROUP; i < Math.min(list.length, (k + 1) * GROUP); i++) {
        list[i].group = g;
        g.vxShown += list[i].shown[1] ? 1 : 0;
        frag.appendChild(list[i].rows[1]);
      }
      g.appendChild(frag);
      hideEmpty(g);
    });
    sections.forEach(function (s) {
      var body = s.querySelector('tbody');
      s.vxRecs.slice().sort(cmp).forEach(function (r) { body.appendChild(r.rows[0]); });
    });
    var name = '';
    document.querySelectorAll('th[data-col]').forEach(function (th) {
      if (th.getAttribute('data-col') === COLS[col]) {
        th.setAttribute('aria-sort', dir === 1 ? 'ascending' : 'descending');
        name = th.textContent;
      } else {
        th.removeAttribute('aria-sort');
      }
    });
    said.textContent = 'Sorted by ' + name + (dir === 1 ? ', ascending' : ', descending');
    keepInLink();
  }
  document.querySelectorAll('th[data-col] button').forEach(function (button) {
    button.addEventListener('click', function () {
      var col = COLS.indexOf(button.parentNode.getAttribute('data-col'));
      sortBy(col, order.col === col ? -order.dir : 1);
    });
  });

  // A link may carry the searches, the order and the view:
  // page.html#q=TEXT&name=TEXT&disk=TEXT&sort=-size&view=all (a column's
  // name to search it; -COLUMN sorts downwards).
  var reading = true;
  function keepInLink() {
    if (reading || !window.history || !history.replaceState) return;
    var parts = [];
    if (box.value) parts.push('q=' + encodeURIComponent(box.value));
    fields.forEach(function (f) {
      if (f.value) parts.push(f.getAttribute('data-col') + '=' + encodeURIComponent(f.value));
    });
    if (order.col >= 0) parts.push('sort=' + (order.dir < 0 ? '-' : '') + COLS[order.col]);
    if (view === 1) parts.push('view=all');
    history.replaceState(null, '', parts.length ? '#' + parts.join('&') : location.pathname);
  }
  var wanted = {};
  location.hash.replace(/^#/, '').split('&').forEach(function (part) {
    var kv = part.split('=');
    if (kv.length === 2) wanted[kv[0].toLowerCase()] = decodeURIComponent(kv[1].replace(/\+/g, ' '));
  });
  if (wanted.q) box.value = wanted.q;
  fields.forEach(function (f) {
    var v = wanted[f.getAttribute('data-col')];
    if (v) {
      f.value = v;
      document.getElementById('columns').open = true;
    }
  });
  if (wanted.view === 'all') {
    form.querySelector('input[name=view][value=all]').checked = true;
    show(1);
  }
  if (wanted.sort) {
    var down = wanted.sort.charAt(0) === '-';
    var col = COLS.indexOf((down ? wanted.sort.slice(1) : wanted.sort).toLowerCase());
    if (col >= 0) sortBy(col, down ? -1 : 1);
  }
  search();
  reading = false;
})();
)";

}  // namespace

// Fills j (an object with the nine keys, or empty) with the row's values.
void fillJsonRow(nlohmann::ordered_json& j, const CatalogueRow& r) {
  using json = nlohmann::ordered_json;
  // Assigning by key adds it the first time and replaces the value later, and ordered_json keeps
  // the keys in the order they were first added. JsonLineWriter reuses one object, so every key
  // must be set for every row; a key skipped for a missing value would keep the value of the row
  // before.
  j["disk"] = r.disk;
  j["name"] = r.name;
  j["kind"] = r.kind;
  j["category"] = r.category;
  j["description"] = r.description;
  // An empty date and a missing number become null, while a size of 0 stays 0.
  j["date"] = r.date.empty() ? json() : json(r.date);
  j["size"] = r.size ? json(*r.size) : json();
  j["format"] = r.format;
  j["free_k"] = r.free_k ? json(*r.free_k) : json();
}

nlohmann::ordered_json jsonRow(const CatalogueRow& r) {
  nlohmann::ordered_json j;
  fillJsonRow(j, r);
  return j;
}

// The serializer appends straight to out, and out_ refers to the same string, so that string must
// outlive the writer. With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD;
// the default handler would throw instead.
JsonLineWriter::JsonLineWriter(std::string& out)
    : out_(out),
      serializer_(std::make_unique<Serializer>(
          nlohmann::detail::output_adapter<char, std::string>(out), ' ',
          nlohmann::ordered_json::error_handler_t::replace)) {}

JsonLineWriter::~JsonLineWriter() = default;

void JsonLineWriter::write(const CatalogueRow& row) {
  // One object and one serializer for every line: only the values change.
  fillJsonRow(object_, row);
  serializer_->dump(object_, false, false, 0);
  out_ += '\n';
}

std::string csvText(const std::vector<CatalogueRow>& rows) {
  std::string out;
  out.reserve(rows.size() * 80 + 80);
  // The heading is written even when there are no rows. Its names hold no comma or quote, so they
  // skip appendCsvField.
  for (int i = 0; i < 9; ++i) {
    if (i) out += ',';
    out += kColumns[i];
  }
  out += "\r\n";
  for (const CatalogueRow& r : rows) {
    const std::vector<std::string> f = fields(r);
    for (size_t i = 0; i < f.size(); ++i) {
      if (i) out += ',';
      appendCsvField(out, f[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::string jsonLinesText(const std::vector<CatalogueRow>& rows) {
  std::string out;
  out.reserve(rows.size() * 180);
  JsonLineWriter writer(out);
  for (const CatalogueRow& r : rows) writer.write(r);
  return out;
}

namespace {

// The columns of the page's tables: the name a link and a search use, the
// heading, and whether it is a number.
struct PageColumn {
  // Written as data-col, where the script looks it up in its COLS list; both lists must hold the
  // same names in the same order.
  const char* key;
  // Copied into the page without appendHtml, so it must hold no characters that HTML treats
  // specially.
  const char* heading;
  bool number;
};
// The position of an entry is its column number throughout: appendRow lists its cells in this
// order and the grid in kStyle its widths. Format and free space have no column here; htmlPage
// puts them in the line above each disk's table.
const PageColumn kPageColumns[7] = {
    {"disk", "Disk", false},     {"name", "Name", false},
    {"kind", "Kind", false},     {"category", "Category", false},
    {"description", "Description", false}, {"date", "Date", false},
    {"size", "Size", true},
};

// The one table's rows of a group; its rows stand on a grid, so they carry
// their table roles themselves.
constexpr size_t kRowsInGroup = 100;

// With first_column 0 this heads the one big table, with 1 a disk's own table, where the disk is
// already the heading. The big table gets roles because kStyle gives its parts block and grid
// display, and a browser may then no longer present them as a table to screen readers.
void appendHeadRow(std::string& out, int first_column) {
  const bool roles = first_column == 0;
  out += roles ? "<thead role=\"rowgroup\"><tr role=\"row\">" : "<thead><tr>";
  for (int i = first_column; i < 7; ++i) {
    const PageColumn& c = kPageColumns[i];
    out += roles ? "<th role=\"columnheader\" scope=\"col\" data-col=\"" : "<th scope=\"col\" data-col=\"";
    out += c.key;
    // The script hangs sorting on the button and reads data-col from its parent, so the button
    // must stay a direct child of the heading cell.
    out += c.number ? "\" class=\"num\"><button type=\"button\">" : "\"><button type=\"button\">";
    out += c.heading;
    out += "</button></th>";
  }
  out += "</tr></thead>\n";
}

void appendRow(std::string& out, const CatalogueRow& r, bool with_disk) {
  const std::string size = numberOrEmpty(r.size);
  const std::string* cells[7] = {&r.disk, &r.name, &r.kind, &r.category,
                                 &r.description, &r.date, &size};
  out += with_disk ? "<tr role=\"row\">" : "<tr>";
  // Without the disk the loop starts at 1, yet the column numbers stay the same, so name is 1 and
  // size is 6 in both kinds of table. The script takes the disk from the big table's first cell
  // and the other six from the section's row.
  for (int i = with_disk ? 0 : 1; i < 7; ++i) {
    out += with_disk ? "<td role=\"cell\"" : "<td";
    if (i == 1) out += " class=\"name\"";
    if (i == 6) out += " class=\"num\"";
    out += " data-label=\"";
    out += kPageColumns[i].heading;
    out += "\">";
    appendHtml(out, *cells[i]);
    out += "</td>";
  }
  out += "</tr>\n";
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string htmlPage(const std::vector<CatalogueRow>& rows, const DiskIndex& index,
                     const std::string& title) {
  // Sections in the order of the index; disks found only in the record file
  // after them, in the order they first appear.
  std::vector<std::string> order;
  // Holds pointers into rows, which therefore must not change while the page is built. A map alone
  // would sort the disks by name, so order keeps their sequence: with A and B in the index and
  // rows for B, C, B, order becomes A, B, C and B's list has two rows.
  std::map<std::string, std::vector<const CatalogueRow*>> by_disk;
  for (const DiskEntry& d : index.disks) {
    // Disk names in the page are the rows' (UTF-8) names.
    std::string shown = pcText(d.name());
    // Two index entries with the same shown name share one section. The bare by_disk[shown] adds
    // an empty list, so a disk without rows still gets its section.
    if (!by_disk.count(shown)) {
      order.push_back(shown);
      by_disk[shown];
    }
  }
  size_t files = 0;
  for (const CatalogueRow& r : rows) {
    // The test has to come before the next line, which creates the entry; after it, a new disk
    // would never reach order.
    if (!by_disk.count(r.disk)) order.push_back(r.disk);
    by_disk[r.disk].push_back(&r);
    if (r.kind == "file") ++files;
  }

  std::string out;
  out.reserve(rows.size() * 560 + 16000);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendHtml(out, "Catalogue " + title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>";
  appendHtml(out, "Catalogue " + title);
  out += "</h1>\n<p class=\"facts\">";
  out += plural(order.size(), "disk", "disks") + ", " + plural(files, "file", "files") + " (" +
         plural(rows.size(), "entry", "entries") + " with the volume names and subdirectories)";
  out += "</p>\n<form id=\"filters\" role=\"search\">\n"
         "<input id=\"search\" type=\"search\" placeholder=\"Search names, categories, "
         "descriptions, disk names\" aria-label=\"Search every column\">\n"
         "<button type=\"submit\">Search</button>\n";
  out += "<details id=\"columns\"><summary>Search a column</summary>\n";
  for (const PageColumn& c : kPageColumns) {
    out += "<label>";
    out += c.heading;
    out += " <input type=\"search\" data-col=\"";
    out += c.key;
    out += "\" aria-label=\"Search the column ";
    out += c.heading;
    out += "\"></label>\n";
  }
  // The checked choice must agree with the start of the script, where view is 0, and with the
  // hidden attribute on the big table below.
  out += "</details>\n<fieldset><legend class=\"sr\">View</legend>"
         "<label><input type=\"radio\" name=\"view\" value=\"disks\" checked> A section per "
         "disk</label> <label><input type=\"radio\" name=\"view\" value=\"all\"> One table"
         "</label></fieldset>\n</form>\n<p id=\"count\" role=\"status\">";
  out += plural(files, "file", "files");
  out += "</p>\n<p id=\"said\" class=\"sr\" role=\"status\"></p>\n</header>\n";
  // The disks' headings, reached from a list of links.
  out += "<nav aria-label=\"Disks\"><details><summary>The disks (" +
         std::to_string(order.size()) + ")</summary><ul>";
  for (size_t i = 0; i < order.size(); ++i) {
    // The number is the disk's place in order, counted from 1, and must match the id of its
    // section heading below. The script reads searches from the same part of the address but skips
    // pieces without an equals sign, such as disk-3.
    out += "<li><a href=\"#disk-" + std::to_string(i + 1) + "\">";
    appendHtml(out, order[i].empty() ? "(no name)" : order[i]);
    out += "</a></li>";
  }
  out += "</ul></details></nav>\n<main>\n<div id=\"by-disk\">\n";
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string& disk = order[i];
    const std::vector<const CatalogueRow*>& list = by_disk[disk];
    const std::string id = "disk-" + std::to_string(i + 1);
    out += "<section aria-labelledby=\"" + id + "\">\n<h2 id=\"" + id + "\" tabindex=\"-1\">";
    appendHtml(out, disk.empty() ? "(no name)" : disk);
    out += "</h2>\n<p class=\"facts\">";
    std::string facts;
    size_t disk_files = 0, subdirs = 0;
    for (const CatalogueRow* r : list) {
      disk_files += r->kind == "file";
      subdirs += r->kind == "subdirectory";
    }
    // Format and free space are read from the disk's first row only. A first row with format
    // "360K" and 12 free, on a disk of one file and two subdirectories, gives "360K, 12K free, 1
    // file, 2 subdirectories"; a disk without rows gives just "0 files".
    if (!list.empty()) {
      const CatalogueRow& r = *list.front();
      facts = r.format;
      if (r.free_k) facts += (facts.empty() ? "" : ", ") + std::to_string(*r.free_k) + "K free";
    }
    facts += (facts.empty() ? "" : ", ") + plural(disk_files, "file", "files");
    if (subdirs) facts += ", " + plural(subdirs, "subdirectory", "subdirectories");
    appendHtml(out, facts);
    out += "</p>\n<table>\n";
    appendHeadRow(out, 1);
    // Written even for an empty list, because the script reads the rows of each section's tbody
    // without asking whether there is one.
    out += "<tbody>\n";
    for (const CatalogueRow* r : list) appendRow(out, *r, false);
    out += "</tbody>\n</table>\n</section>\n";
  }
  // The same rows in one table, in the same order, with their disk.
  out += "</div>\n<div id=\"whole\" hidden>\n<h2 id=\"whole-heading\" tabindex=\"-1\">"
         "The whole catalogue</h2>\n<table role=\"table\" aria-labelledby=\"whole-heading\">\n";
  appendHeadRow(out, 0);
  size_t in_group = 0;
  // The order must be exactly that of the sections: the script walks the sections' rows and takes
  // the n-th row of this table as the same entry. If the two ran apart, a search would hide the
  // wrong rows here.
  for (const std::string& disk : order) {
    for (const CatalogueRow* r : by_disk[disk]) {
      if (in_group == 0) out += "<tbody role=\"rowgroup\">\n";
      appendRow(out, *r, true);
      // Every group but the last must be full, since the script takes the first group's size as
      // the size of all and finds a row's group by division. With 250 rows the groups hold 100,
      // 100 and 50, and row 230 falls in group 2, counted from 0.
      if (++in_group == kRowsInGroup) {
        out += "</tbody>\n";
        in_group = 0;
      }
    }
  }
  // Closes a group left short; after exactly 200 rows in_group is 0 and both groups are closed
  // already.
  if (in_group != 0) out += "</tbody>\n";
  // The script runs as soon as it is read and looks up its elements at once, so it has to follow
  // the markup.
  out += "</table>\n</div>\n</main>\n<script>";
  // Inserted as it stands, so its text must never hold the closing tag of a script element. On
  // load it indexes the rows, takes searches, view and sort order from the address, then runs one
  // search; its reading flag keeps the address from being rewritten until that is done.
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace vx::shell
