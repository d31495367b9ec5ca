// Office Open XML workbooks (XLSX, XLSM): workbook.xml names the sheets in
// order, its relationships name their parts, sharedStrings.xml holds the texts
// that cells of type "s" point to.
#include <charconv>

#include <pugixml.hpp>

#include "crawler/workbook_parts.h"

namespace quarnel::crawler::workbook {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The text of a string item: every <t> below it, phonetic runs (<rPh>) left out.
void append_string_item(pugi::xml_node node, std::string& out) {
  // Only <r> is descended into, so a phonetic run's <t> is never reached. The runs
  // <r><t>ab</t></r><r><t>cd</t></r> join to "abcd".
  for (pugi::xml_node child : node.children()) {
    std::string_view name = local_name(child.name());
    if (name == "t") {
      out += child.text().get();
    } else if (name == "r") {
      append_string_item(child, out);
    }
  }
}

// Reads a member and parses it into the caller's doc, which must outlive every node taken from it.
// A member that is not there is no failure: found becomes false, doc stays untouched, and the
// caller decides whether the part was required.
core::Result<pugi::xml_document*, std::string> load(const ZipArchive& zip, const std::string& member,
                                                    pugi::xml_document& doc, bool& found) {
  auto bytes = zip.read(member);
  if (!bytes) return core::fail(std::move(bytes).error());
  found = bytes->has_value();
  if (!found) return &doc;
  pugi::xml_parse_result parsed = doc.load_buffer((*bytes)->data(), (*bytes)->size());
  if (!parsed) return core::fail(member + ": " + parsed.description());
  return &doc;
}

}  // namespace

// Hands over one vector of cells per worksheet, in workbook order. A failure in a later sheet
// comes after the earlier ones have already been delivered.
core::Result<void, std::string> read_xlsx(const std::string& path, const SheetCells& sheet_cells) {
  auto zip = ZipArchive::open(path);
  if (!zip) return core::fail(std::move(zip).error());
  const std::string part = workbook_part(*zip, "xl/workbook.xml");
  pugi::xml_document workbook;
  // Every load() call overwrites this flag, so it has to be tested before the next call.
  bool found = false;
  if (auto r = load(*zip, part, workbook, found); !r) return core::fail(std::move(r).error());
  if (!found) return core::fail(path + " is not an Office Open XML workbook (no " + part + ")");
  auto rels = read_relationships(*zip, part);
  if (!rels) return core::fail(std::move(rels).error());

  std::vector<std::string> shared;
  {
    std::string sst_part;
    for (const auto& [id, rel] : *rels) {
      if (ends_with(rel.type, "/sharedStrings")) sst_part = rel.target;
    }
    if (sst_part.empty()) sst_part = "xl/sharedStrings.xml";
    pugi::xml_document sst;
    if (auto r = load(*zip, sst_part, sst, found); !r) return core::fail(std::move(r).error());
    if (found) {
      for (pugi::xml_node si : sst.document_element().children()) {
        if (local_name(si.name()) != "si") continue;
        std::string text;
        append_string_item(si, text);
        // An item without text is stored too, because cells refer to these strings by position and
        // a skipped item would shift all later ones.
        shared.push_back(std::move(text));
      }
    }
  }

  // Stays a null node when there is no <sheets>; its children are then an empty range and the read
  // succeeds without any sheet.
  pugi::xml_node sheets;
  for (pugi::xml_node child : workbook.document_element().children()) {
    if (local_name(child.name()) == "sheets") sheets = child;
  }
  for (pugi::xml_node sheet : sheets.children()) {
    if (local_name(sheet.name()) != "sheet") continue;
    std::string rel_id;
    for (pugi::xml_attribute a : sheet.attributes()) {
      std::string_view name = a.name();
      // The relationship id is the attribute with a namespace prefix, as in r:id, whatever the
      // prefix is; a plain id is not taken for it.
      if (name != "id" && local_name(name) == "id") rel_id = a.value();
    }
    auto rel = rels->find(rel_id);
    // Chart sheets and other kinds hold no cells.
    if (rel == rels->end() || !ends_with(rel->second.type, "/worksheet")) continue;
    pugi::xml_document doc;
    if (auto r = load(*zip, rel->second.target, doc, found); !r) return core::fail(std::move(r).error());
    if (!found) return core::fail(path + ": missing worksheet " + rel->second.target);

    std::vector<Cell> cells;
    pugi::xml_node data;
    for (pugi::xml_node child : doc.document_element().children()) {
      if (local_name(child.name()) == "sheetData") data = child;
    }
    // Rows and columns count from zero, while the r attribute of a row counts from one. A row with
    // r="5" gets index 4, and a following row without r gets 5. A missing, zero or non-numeric r
    // falls back to this running position.
    std::uint64_t next_row = 0;
    for (pugi::xml_node row : data.children()) {
      if (local_name(row.name()) != "row") continue;
      std::uint64_t row_index = next_row;
      if (pugi::xml_attribute r = row.attribute("r")) {
        std::uint64_t n = r.as_ullong();
        if (n > 0) row_index = n - 1;
      }
      next_row = row_index + 1;
      std::uint64_t next_column = 0;
      for (pugi::xml_node c : row.children()) {
        if (local_name(c.name()) != "c") continue;
        // Preset to the running position, so a cell without a reference lands just right of the
        // one before it: after column 3 comes 4.
        std::uint64_t r = row_index, column = next_column;
        if (pugi::xml_attribute ref = c.attribute("r")) parse_cell_reference(ref.value(), r, column);
        next_column = column + 1;
        std::string_view type = c.attribute("t").value();
        std::string text;
        bool is_text = false;
        pugi::xml_node v;
        pugi::xml_node is;
        for (pugi::xml_node child : c.children()) {
          std::string_view name = local_name(child.name());
          if (name == "v") v = child;
          if (name == "is") is = child;
        }
        if (type == "s") {
          std::string_view index_text = v.text().get();
          std::size_t index = 0;
          auto [end, ec] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
          // from_chars fails on empty text and on leading spaces, and the bound keeps the lookup
          // inside the table: with three shared strings, 2 gives the last and 3 is not looked up.
          if (ec == std::errc() && index < shared.size()) {
            text = shared[index];
            is_text = true;
          }
        } else if (type == "inlineStr") {
          // Without an <is> child this adds nothing, and the cell is still kept as an empty text.
          append_string_item(is, text);
          is_text = true;
        } else if (type == "str") {
          text = v.text().get();
          is_text = true;
        }
        // A cell with neither text nor <v> is not stored, yet it has already advanced next_column,
        // so its neighbours keep their places.
        if (is_text) {
          cells.push_back({r, column, std::move(text), true});
        } else if (v) {
          // Numbers, dates, booleans and errors: the stored value as text.
          std::string_view value = v.text().get();
          if (type == "b") value = value == "1" ? "TRUE" : "FALSE";
          cells.push_back({r, column, std::string(value), false});
        }
      }
    }
    // Called for a sheet without cells too. A false return ends the whole read as a success, and
    // the remaining sheets are not loaded.
    if (!sheet_cells(cells)) return {};
  }
  return {};
}

}  // namespace quarnel::crawler::workbook
