/*
 * Turns a workbook of any supported format into one ordered stream of cells, and holds the package
 * helpers the format readers share. The three public readers are layers: the text one wraps the
 * placed one, which wraps read_workbook_values, where the reader is picked by format, each
 * worksheet is sorted and its cells are visited. A false from the innermost visitor travels back
 * through the sheet callback to the format reader.
 */
#include "crawler/workbook.h"

#include <algorithm>

#include <pugixml.hpp>

#include "crawler/workbook_parts.h"

namespace quarnel::crawler {

namespace workbook {

void sort_cells(std::vector<Cell>& cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    // Cells (1,5), (0,9), (1,2) come out as (0,9), (1,2), (1,5).
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
}

// The result is a view into the argument and lives no longer than it does.
std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

// Keeps the trailing slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a part at the root gives "".
std::string folder_of(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target relative to the part's folder, or absolute from the
// package root, as an archive member name with "." and ".." resolved.
std::string resolve_target(const std::string& part, const std::string& target) {
  // For part "xl/workbook.xml", the target "../a/./b.xml" joins to "xl/../a/./b.xml" and resolves
  // to "a/b.xml".
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder_of(part) + target;
  std::vector<std::string> segments;
  std::size_t start = 0;
  // With a trailing slash, start equals the size on the last round; substr still accepts that and
  // gives an empty segment, which is dropped.
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    std::string segment = joined.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment == "..") {
      // A ".." with nothing left to remove is ignored, so the result cannot climb above the
      // package root.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

}  // namespace

core::Result<std::map<std::string, Relationship>, std::string> read_relationships(
    const ZipArchive& zip, const std::string& part) {
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty part stands for the package
  // itself and gives "_rels/.rels".
  const std::string name = folder_of(part) + "_rels/" + part.substr(folder_of(part).size()) + ".rels";
  auto bytes = zip.read(name);
  if (!bytes) return core::fail(std::move(bytes).error());
  std::map<std::string, Relationship> out;
  // A read that yields no member is not an error: the part simply has no relationships.
  if (!*bytes) return out;
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer((*bytes)->data(), (*bytes)->size());
  if (!parsed) return core::fail(name + ": " + parsed.description());
  for (pugi::xml_node node : doc.document_element().children()) {
    if (local_name(node.name()) != "Relationship") continue;
    // An external target is no archive member, so it must not be resolved as one.
    if (std::string_view(node.attribute("TargetMode").value()) == "External") continue;
    // When an id occurs twice, the later element wins.
    out[node.attribute("Id").value()] =
        Relationship{node.attribute("Type").value(), resolve_target(part, node.attribute("Target").value())};
  }
  return out;
}

std::string workbook_part(const ZipArchive& zip, const std::string& fallback) {
  // A failed read is not reported here; it leads to the fallback, just as a missing relationship
  // does.
  auto rels = read_relationships(zip, "");
  if (rels) {
    for (const auto& [id, rel] : *rels) {
      std::string_view type = rel.type;
      // Only the 15-character ending is compared, so differing type prefixes match. The size test
      // comes first because the subtraction would wrap on a shorter type. With several matches,
      // the lowest id in map order wins.
      if (type.size() >= 15 && type.substr(type.size() - 15) == "/officeDocument") return rel.target;
    }
  }
  return fallback;
}

// Letters count in base 26 with A as 1: "AB12" gives 1 * 26 + 2 = 28, so column 27, and row 11.
// The outputs are written only on success.
bool parse_cell_reference(std::string_view ref, std::uint64_t& row, std::uint64_t& column) {
  std::size_t i = 0;
  std::uint64_t col = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    col = col * 26 + static_cast<std::uint64_t>((ref[i] | 0x20) - 'a' + 1);
    // Checked after each letter, so a long run of letters is refused before the number can
    // overflow; the row limit below works the same way.
    if (col > (1u << 20)) return false;
    ++i;
  }
  // Both parts are required: "12" and "AB" are refused.
  if (i == 0 || i == ref.size()) return false;
  std::uint64_t r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    if (r > (1u << 24)) return false;
  }
  // Row 0 does not exist in this notation, and r - 1 would wrap.
  if (r == 0) return false;
  row = r - 1;
  column = col - 1;
  return true;
}

}  // namespace workbook

namespace {

core::Result<void, std::string> read_sheets(const std::string& path, WorkbookFormat format,
                                            const workbook::SheetCells& sheet) {
  switch (format) {
    case WorkbookFormat::xlsx: return workbook::read_xlsx(path, sheet);
    case WorkbookFormat::xlsb: return workbook::read_xlsb(path, sheet);
    case WorkbookFormat::ods: return workbook::read_ods(path, sheet);
    case WorkbookFormat::xls: return workbook::read_xls(path, sheet);
  }
  // Reached only by a value outside the enumerators.
  return core::fail(std::string("unknown workbook format"));
}

}  // namespace

core::Result<void, std::string> read_workbook_text_cells(const std::string& path,
                                                         WorkbookFormat format,
                                                         const TextCellVisitor& visit) {
  return read_workbook_cells(path, format, [&](const PlacedTextCell& cell) { visit(cell.text); });
}

core::Result<void, std::string> read_workbook_cells(const std::string& path, WorkbookFormat format,
                                                    const PlacedCellVisitor& visit) {
  return read_workbook_values(path, format, [&](const WorkbookCell& cell) {
    if (cell.is_text) visit({cell.sheet, cell.row, cell.column, cell.text});
    // Non-text cells are skipped without stopping, so this reading goes on to the last worksheet.
    return true;
  });
}

core::Result<void, std::string> read_workbook_values(const std::string& path, WorkbookFormat format,
                                                     const WorkbookCellVisitor& visit) {
  std::size_t sheet_index = 0;
  return read_sheets(path, format, [&](std::vector<workbook::Cell>& cells) {
    workbook::sort_cells(cells);
    for (const workbook::Cell& cell : cells) {
      // The text is a view into this worksheet's cells; a visitor that keeps it must copy it.
      if (!visit(WorkbookCell{sheet_index, cell.row, cell.column, cell.text, cell.is_text})) return false;
    }
    // Counts each worksheet handed over, even one without cells, so later indexes do not shift.
    ++sheet_index;
    return true;
  });
}

std::string workbook_error_named(std::string message, std::string_view read_path, std::string_view name) {
  // An empty read_path would match at every position, and the insertions would never end.
  if (read_path.empty()) return message;
  for (std::size_t at = message.find(read_path); at != std::string::npos;
       at = message.find(read_path, at + name.size())) {
    message.replace(at, read_path.size(), name);
  }
  return message;
}

}  // namespace quarnel::crawler
