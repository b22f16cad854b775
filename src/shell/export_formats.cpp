#include "shell/export_formats.h"

#include <map>

namespace vx::shell {

const char* const kColumns[9] = {"disk", "name",     "kind",   "category", "description",
                                 "date", "size",     "format", "free_k"};

namespace {

std::string numberOrEmpty(const std::optional<long long>& n) {
  return n ? std::to_string(*n) : "";
}

std::vector<std::string> fields(const CatalogueRow& r) {
  return {r.disk, r.name,           r.kind,   r.category,          r.description,
          r.date, numberOrEmpty(r.size), r.format, numberOrEmpty(r.free_k)};
}

// A field in double quotes when it holds a comma, a quote or a line break;
// quotes inside doubled. Guarded, a field that a spreadsheet would take for
// a formula (it begins with =, +, -, @, a tab or a carriage return) begins
// with a ' and is quoted, as OWASP advises against CSV injection.
void appendCsvField(std::string& out, const std::string& f, bool guard) {
  const bool formula = guard && !f.empty() && std::string_view("=+-@\t\r").find(f[0]) !=
                                                   std::string_view::npos;
  if (!formula && f.find_first_of(",\"\r\n") == std::string::npos) {
    out += f;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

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

const char* const kStyle = R"(
:root { color-scheme: light dark; --line: #8884; --head: #8882; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, sans-serif; margin: 0 auto; padding: 1rem; max-width: 80rem; }
h1 { font-size: 1.4rem; margin: 0 0 .5rem; overflow-wrap: anywhere; }
h2 { font-size: 1.15rem; margin: 1.6rem 0 .2rem; font-family: ui-monospace, monospace; }
.facts { margin: 0 0 .4rem; opacity: .8; }
#search { width: 100%; max-width: 28rem; font: inherit; padding: .45rem .6rem; }
#count { margin-left: .6rem; opacity: .8; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .3rem .5rem; border-bottom: 1px solid var(--line);
         vertical-align: top; }
th { background: var(--head); cursor: pointer; user-select: none; white-space: nowrap; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.name { font-family: ui-monospace, monospace; white-space: nowrap; }
tr[hidden], section[hidden] { display: none; }
@media (max-width: 700px) {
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

const char* const kScript = R"(
(function () {
  var box = document.getElementById('search');
  var count = document.getElementById('count');
  var rows = Array.prototype.slice.call(document.querySelectorAll('tbody tr'));
  function filter() {
    var q = box.value.trim().toLowerCase(), shown = 0;
    rows.forEach(function (tr) {
      var hit = q === '' || tr.textContent.toLowerCase().indexOf(q) >= 0;
      tr.hidden = !hit;
      if (hit) shown++;
    });
    document.querySelectorAll('section').forEach(function (s) {
      s.hidden = s.querySelector('tbody tr:not([hidden])') === null;
    });
    count.textContent = shown + ' of ' + rows.length + ' files';
  }
  box.addEventListener('input', filter);
  var order = {};
  document.querySelectorAll('th').forEach(function (th) {
    th.addEventListener('click', function () {
      var col = th.cellIndex, num = th.classList.contains('num');
      var dir = order.col === col && order.dir === 1 ? -1 : 1;
      order = { col: col, dir: dir };
      document.querySelectorAll('table').forEach(function (table) {
        table.querySelectorAll('th').forEach(function (h) { h.removeAttribute('aria-sort'); });
        table.tHead.rows[0].cells[col].setAttribute('aria-sort', dir === 1 ? 'ascending' : 'descending');
        var body = table.tBodies[0];
        var list = Array.prototype.slice.call(body.rows);
        list.forEach(function (tr, i) { tr.dataset.at = i; });
        list.sort(function (a, b) {
          var x = a.cells[col].textContent, y = b.cells[col].textContent, c;
          if (num) {
            c = (x === '' ? -1 : Number(x)) - (y === '' ? -1 : Number(y));
          } else {
            c = x.localeCompare(y);
          }
          return c * dir || a.dataset.at - b.dataset.at;
        });
        list.forEach(function (tr) { body.appendChild(tr); });
      });
    });
  });
  // A link may carry a search and a column to sort by:
  // page.html#q=TEXT&sort=COLUMN (Name, Kind, Category, Description, Date, Size;
  // -COLUMN sorts downwards).
  var wanted = {};
  location.hash.replace(/^#/, '').split('&').forEach(function (part) {
    var kv = part.split('=');
    if (kv.length === 2) wanted[kv[0]] = decodeURIComponent(kv[1].replace(/\+/g, ' '));
  });
  if (wanted.q) box.value = wanted.q;
  if (wanted.sort) {
    var down = wanted.sort.charAt(0) === '-';
    var key = (down ? wanted.sort.slice(1) : wanted.sort).toLowerCase();
    var first = document.querySelector('table');
    if (first) Array.prototype.forEach.call(first.tHead.rows[0].cells, function (th) {
      if (th.textContent.toLowerCase() === key) {
        th.click();
        if (down) th.click();
      }
    });
  }
  filter();
})();
)";

}  // namespace

// Fills j (an object with the nine keys, or empty) with the row's values.
void fillJsonRow(nlohmann::ordered_json& j, const CatalogueRow& r) {
  using json = nlohmann::ordered_json;
  j["disk"] = r.disk;
  j["name"] = r.name;
  j["kind"] = r.kind;
  j["category"] = r.category;
  j["description"] = r.description;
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

std::string csvText(const std::vector<CatalogueRow>& rows, bool guard_formulas) {
  std::string out;
  out.reserve(rows.size() * 80 + 80);
  for (int i = 0; i < 9; ++i) {
    if (i) out += ',';
    out += kColumns[i];
  }
  out += "\r\n";
  for (const CatalogueRow& r : rows) {
    const std::vector<std::string> f = fields(r);
    for (size_t i = 0; i < f.size(); ++i) {
      if (i) out += ',';
      appendCsvField(out, f[i], guard_formulas);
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

std::string htmlPage(const std::vector<CatalogueRow>& rows, const DiskIndex& index,
                     const std::string& title) {
  // Sections in the order of the index; disks found only in the record file
  // after them, in the order they first appear.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const CatalogueRow*>> by_disk;
  for (const DiskEntry& d : index.disks) {
    // Disk names in the page are the rows' (UTF-8) names.
    std::string shown = pcText(d.name());
    if (!by_disk.count(shown)) {
      order.push_back(shown);
      by_disk[shown];
    }
  }
  for (const CatalogueRow& r : rows) {
    if (!by_disk.count(r.disk)) order.push_back(r.disk);
    by_disk[r.disk].push_back(&r);
  }

  std::string out;
  out.reserve(rows.size() * 260 + 8000);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendHtml(out, "Catalogue " + title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>";
  appendHtml(out, "Catalogue " + title);
  out += "</h1>\n<p><input id=\"search\" type=\"search\" placeholder=\"Search names, "
         "categories, descriptions\" aria-label=\"Search\"><span id=\"count\">";
  out += std::to_string(rows.size()) + " files</span></p>\n";
  static const char* const kHeads[6][2] = {{"Name", ""},        {"Kind", ""},
                                          {"Category", ""},    {"Description", ""},
                                          {"Date", ""},        {"Size", "num"}};
  for (const std::string& disk : order) {
    const std::vector<const CatalogueRow*>& list = by_disk[disk];
    out += "<section>\n<h2>";
    appendHtml(out, disk.empty() ? "(no name)" : disk);
    out += "</h2>\n<p class=\"facts\">";
    std::string facts;
    if (!list.empty()) {
      const CatalogueRow& r = *list.front();
      facts = r.format;
      if (r.free_k) facts += (facts.empty() ? "" : ", ") + std::to_string(*r.free_k) + "K free";
    }
    facts += (facts.empty() ? "" : ", ") + std::to_string(list.size()) +
             (list.size() == 1 ? " entry" : " entries");
    appendHtml(out, facts);
    out += "</p>\n<table>\n<thead><tr>";
    for (const auto& h : kHeads) {
      out += *h[1] ? "<th class=\"num\">" : "<th>";
      out += h[0];
      out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (const CatalogueRow* r : list) {
      const std::string cells[6] = {r->name,        r->kind, r->category,
                                    r->description, r->date, numberOrEmpty(r->size)};
      out += "<tr>";
      for (int i = 0; i < 6; ++i) {
        out += "<td";
        if (i == 0) out += " class=\"name\"";
        if (i == 5) out += " class=\"num\"";
        out += " data-label=\"";
        out += kHeads[i][0];
        out += "\">";
        appendHtml(out, cells[i]);
        out += "</td>";
      }
      out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</section>\n";
  }
  out += "<script>";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace vx::shell
