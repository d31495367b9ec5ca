// OpenDocument spreadsheets: content.xml holds the tables in order, rows
// (possibly inside header-row, row and row-group containers) and cells whose
// value type says whether they hold text.
#include <pugixml.hpp>

#include "crawler/workbook_parts.h"

namespace quarnel::crawler::workbook {

namespace {

// A paragraph's text: runs, spans and links, with the space, tab and
// line-break elements as their characters; notes and annotations left out.
void append_paragraph(pugi::xml_node node, std::string& out) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += child.value();
      continue;
    }
    if (child.type() != pugi::node_element) continue;
    std::string_view name = local_name(child.name());
    if (name == "s") {
      // A missing count means one space. The cap below bounds the text a single element can
      // produce: a count of 5000 gives 1024 spaces.
      unsigned count = child.attribute("text:c").as_uint(1);
      out.append(std::min(count, 1024u), ' ');
    } else if (name == "tab") {
      out += '\t';
    } else if (name == "line-break") {
      out += '\n';
    } else if (name == "note" || name == "annotation") {
      continue;
    } else {
      // Other elements are only wrappers here: "a", a span holding "b", then "c" gives "abc".
      append_paragraph(child, out);
    }
  }
}

// Matches the attribute under any prefix; an empty result means the cell declares no type.
std::string_view value_type(pugi::xml_node cell) {
  for (pugi::xml_attribute a : cell.attributes()) {
    if (local_name(a.name()) == "value-type") return a.value();
  }
  return {};
}

struct TableReader {
  std::vector<Cell> cells;
  // A member rather than a local, because rows() recurses into containers and the numbering must
  // run on across them.
  std::uint64_t row = 0;

  void rows(pugi::xml_node container) {
    for (pugi::xml_node child : container.children()) {
      std::string_view name = local_name(child.name());
      if (name == "table-row") {
        read_row(child);
        // Advances for rows without cells too, so blank rows still take up a number.
        ++row;
      } else if (name == "table-header-rows" || name == "table-rows" || name == "table-row-group") {
        rows(child);
      }
    }
  }

  void read_row(pugi::xml_node node) {
    std::uint64_t column = 0;
    for (pugi::xml_node cell : node.children()) {
      std::string_view name = local_name(cell.name());
      // Cells covered by a merge still occupy a column; skipping them would shift those to their
      // right.
      if (name != "table-cell" && name != "covered-table-cell") continue;
      std::string_view type = value_type(cell);
      // An untyped cell counts as text; if it has no paragraphs either, has_text stays false and
      // it is dropped.
      const bool is_text = type.empty() || type == "string";
      std::string text;
      bool has_text = false;
      // For text cells this attribute takes precedence over the paragraphs, even when its value is
      // empty.
      if (pugi::xml_attribute sv = cell.attribute("office:string-value"); sv && is_text) {
        text = sv.value();
        has_text = true;
      } else {
        // The paragraphs are the cell's display text, for values of any type.
        bool first = true;
        for (pugi::xml_node p : cell.children()) {
          if (local_name(p.name()) != "p" && local_name(p.name()) != "h") continue;
          // The flag, not an empty text, decides on the separator: an empty paragraph followed by
          // "b" gives a newline and then "b".
          if (!first) text += '\n';
          first = false;
          append_paragraph(p, text);
          has_text = true;
        }
      }
      // Only a typed value without paragraphs falls back to its raw attribute; the first one
      // present is taken.
      if (!is_text && !has_text) {
        for (const char* attribute : {"office:value", "office:date-value", "office:time-value",
                                      "office:boolean-value"}) {
          if (pugi::xml_attribute v = cell.attribute(attribute)) {
            text = v.value();
            has_text = true;
            break;
          }
        }
      }
      // An empty paragraph is enough to keep a cell, with empty text.
      if (has_text) cells.push_back({row, column, std::move(text), is_text});
      ++column;
    }
  }
};

// Collects tables in document order at any depth, but does not look inside one, so a table nested
// in a cell is not taken for a worksheet.
void find_tables(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (local_name(child.name()) == "table") {
      out.push_back(child);
    } else {
      find_tables(child, out);
    }
  }
}

}  // namespace

core::Result<void, std::string> read_ods(const std::string& path, const SheetCells& sheet_cells) {
  auto zip = ZipArchive::open(path);
  if (!zip) return core::fail(std::move(zip).error());
  auto bytes = zip->read("content.xml");
  if (!bytes) return core::fail(std::move(bytes).error());
  if (!*bytes) return core::fail(path + " is not an OpenDocument spreadsheet (no content.xml)");
  // The collected nodes are handles into this document, so it must outlive the loop over them.
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer((*bytes)->data(), (*bytes)->size());
  if (!parsed) return core::fail("content.xml: " + std::string(parsed.description()));
  std::vector<pugi::xml_node> tables;
  find_tables(doc.document_element(), tables);
  for (pugi::xml_node table : tables) {
    // A fresh reader for each table restarts rows at 0 and drops the previous table's cells.
    TableReader reader;
    reader.rows(table);
    // Called for empty tables too, which keeps the caller's sheet index in step. Stopping early
    // counts as success.
    if (!sheet_cells(reader.cells)) return {};
  }
  return {};
}

}  // namespace quarnel::crawler::workbook
