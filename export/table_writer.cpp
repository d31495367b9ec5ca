/*
 * Turns a table into one file: the format picks an encoder, and rows flow one at a time from the
 * table's source through it to the output. The text formats share one loop that reuses a single
 * row buffer, and each encoder adds its own head and tail around it. A text file is committed, and
 * a workbook saved, only after the whole table went through, so an error on the way returns before
 * that step.
 */
#include "export/table_writer.h"

#include <cmath>

#include "core/json/float_format.h"
#include "core/json/writer.h"
#include "export/cell_text.h"
#include "export/output_file.h"
#include "export/xlsx_book.h"

namespace quarnel::exporting {

namespace {

using Counts = core::Result<WriteCounts, core::CoreError>;

// The guard is judged on the raw field, and its apostrophe goes inside the quotes, so a reader
// sees it as the first character of the value. With a comma as delimiter and the guard on, =A,"b"
// becomes "'=A,""b""".
void append_csv_field(std::string& out, std::string_view field, char delimiter, bool guard) {
  const bool guarded = guard && needs_formula_guard(field);
  bool quote = false;
  for (char c : field) {
    if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
      quote = true;
      break;
    }
  }
  if (!quote) {
    if (guarded) out += '\'';
    out += field;
    return;
  }
  out += '"';
  if (guarded) out += '\'';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Writes rows into `file` through `encode`, which appends one row's bytes.
template <class Encode>
Counts stream_rows(OutputFile& file, Table& table, Encode&& encode) {
  std::uint64_t rows = 0;
  // A table without a row source counts as zero rows in one part, so the caller still writes its
  // head and tail.
  if (!table.rows) return WriteCounts{0, 1};
  std::string chunk;
  auto status = table.rows->for_each_row([&](Row row) -> WriteStatus {
    chunk.clear();
    // The encoder gets the index before it is raised, so the first row sees 0; the JSON encoder
    // relies on this to leave out the first comma.
    encode(chunk, row, rows);
    ++rows;
    return file.write(chunk);
  });
  if (!status) return core::fail(std::move(status).error());
  return WriteCounts{rows, 1};
}

// Each record is as wide as the larger of header and row. Under six labels, a row of one cell ends
// in five delimiters, and a row of seven cells keeps the seventh.
Counts write_csv(OutputFile& file, Table& table, const WriteOptions& options) {
  std::string head;
  if (options.csv_bom) head += "\xEF\xBB\xBF";
  std::vector<std::string_view> labels(table.header.begin(), table.header.end());
  append_csv_record(head, labels, options.csv_delimiter, false);
  if (auto w = file.write(head); !w) return core::fail(std::move(w).error());
  const std::size_t width = table.header.size();
  std::vector<std::string> texts;
  std::vector<std::string_view> fields;
  return stream_rows(file, table, [&](std::string& out, const Row& row, std::uint64_t) {
    const std::size_t n = std::max(width, row.size());
    // Both vectors are sized before a view is taken, since growing texts later would move the
    // strings that fields points into.
    texts.resize(n);
    fields.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      texts[i].clear();
      if (i < row.size()) {
        // A text cell is viewed in place instead of copied; the row outlives the record built from
        // it.
        if (row[i].kind() == Cell::Kind::text) {
          fields[i] = row[i].text();
          continue;
        }
        append_cell_text(texts[i], row[i]);
      }
      fields[i] = texts[i];
    }
    append_csv_record(out, fields, options.csv_delimiter, true);
  });
}

void append_json_value(std::string& out, const Cell& cell) {
  switch (cell.kind()) {
    case Cell::Kind::empty: out += "null"; return;
    case Cell::Kind::boolean: out += cell.boolean() ? "true" : "false"; return;
    case Cell::Kind::integer: out += std::to_string(cell.integer()); return;
    case Cell::Kind::floating:
      // JSON has no notation for NaN or infinity, so both become null.
      if (std::isfinite(cell.floating())) {
        core::json::append_float(out, cell.floating(), core::json::FloatStyle::record);
      } else {
        out += "null";
      }
      return;
    case Cell::Kind::text: core::json::append_quoted(out, cell.text()); return;
  }
}

// Keys are made unique, quoted and given their colon once per table, so that no row repeats the
// work.
std::vector<std::string> quoted_keys(const std::vector<std::string>& header) {
  std::vector<std::string> keys;
  for (const std::string& key : unique_json_keys(header)) {
    std::string quoted;
    core::json::append_quoted(quoted, key);
    keys.push_back(quoted + ":");
  }
  return keys;
}

// The keys decide the shape, not the row: missing cells become null and cells beyond the last key
// are dropped, where CSV keeps them.
void append_json_object(std::string& out, const std::vector<std::string>& keys, const Row& row) {
  out += '{';
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ',';
    out += keys[i];
    if (i < row.size()) {
      append_json_value(out, row[i]);
    } else {
      out += "null";
    }
  }
  out += '}';
}

Counts write_json(OutputFile& file, Table& table) {
  if (auto w = file.write("["); !w) return core::fail(std::move(w).error());
  const std::vector<std::string> keys = quoted_keys(table.header);
  auto counts = stream_rows(file, table, [&](std::string& out, const Row& row, std::uint64_t index) {
    out += index == 0 ? "\n" : ",\n";
    append_json_object(out, keys, row);
  });
  if (!counts) return counts;
  // With rows, the last object still lacks its line feed; without rows, the bracket closes
  // directly and the file reads [] on one line.
  if (auto w = file.write(counts->rows ? "\n]\n" : "]\n"); !w) return core::fail(std::move(w).error());
  return counts;
}

Counts write_ndjson(OutputFile& file, Table& table) {
  const std::vector<std::string> keys = quoted_keys(table.header);
  return stream_rows(file, table, [&](std::string& out, const Row& row, std::uint64_t) {
    append_json_object(out, keys, row);
    out += '\n';
  });
}

// Labels that repeat give sibling elements of the same name, as XML allows this; no number is
// added as for JSON keys.
Counts write_xml(OutputFile& file, Table& table, const WriteOptions& options) {
  const std::string root = xml_element_name(options.xml_root);
  const std::string row_name = xml_element_name(options.xml_row);
  std::vector<std::string> names;
  for (const std::string& label : table.header) names.push_back(xml_element_name(label));
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n";
  if (auto w = file.write(head); !w) return core::fail(std::move(w).error());
  std::string text;
  auto counts = stream_rows(file, table, [&](std::string& out, const Row& row, std::uint64_t) {
    out += "  <" + row_name + ">\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      text.clear();
      if (i < row.size()) append_cell_text(text, row[i]);
      // Stripping comes before the test for emptiness, so a cell of nothing but invalid characters
      // becomes a self-closed element.
      const std::string clean = strip_xml_invalid_chars(text);
      out += "    <";
      out += names[i];
      if (clean.empty()) {
        out += "/>\n";
        continue;
      }
      out += '>';
      append_escaped_xml(out, clean);
      out += "</";
      out += names[i];
      out += ">\n";
    }
    out += "  </" + row_name + ">\n";
  });
  if (!counts) return counts;
  if (auto w = file.write("</" + root + ">\n"); !w) return core::fail(std::move(w).error());
  return counts;
}

}  // namespace

void append_csv_record(std::string& out, const std::vector<std::string_view>& fields,
                       char delimiter, bool guard) {
  // A lone empty field would otherwise leave a blank line, which CSV readers commonly skip or take
  // for a record without fields.
  if (fields.size() == 1 && fields[0].empty()) {
    out += "\"\"\n";
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += delimiter;
    append_csv_field(out, fields[i], delimiter, guard);
  }
  out += '\n';
}

core::Result<WriteCounts, core::CoreError> write_table(const std::filesystem::path& path,
                                                       Format format, Table& table,
                                                       const WriteOptions& options) {
  if (auto made = create_parent_folders(path); !made) return core::fail(std::move(made).error());
  // A workbook may span several sheets and has its own save step, so it leaves here and never
  // reaches the plain output file below.
  if (format == Format::xlsx) {
    auto book = XlsxBook::create(path, options.max_rows_per_sheet);
    if (!book) return core::fail(std::move(book).error());
    auto counts = append_table_sheets(**book, options.sheet_name, table);
    if (!counts) return counts;
    if (auto saved = save_workbook(**book); !saved) return core::fail(std::move(saved).error());
    return counts;
  }
  auto file = OutputFile::create(path);
  if (!file) return core::fail(std::move(file).error());
  Counts counts = WriteCounts{};
  switch (format) {
    case Format::csv: counts = write_csv(*file, table, options); break;
    case Format::json: counts = write_json(*file, table); break;
    case Format::ndjson: counts = write_ndjson(*file, table); break;
    case Format::xml: counts = write_xml(*file, table, options); break;
    case Format::xlsx: break;
  }
  // Returning here skips the commit, so a failed export does not replace a file already under that
  // name.
  if (!counts) return counts;
  if (auto committed = file->commit(); !committed) return core::fail(std::move(committed).error());
  return counts;
}

core::Result<WriteCounts, core::CoreError> write_table_with_defaults(
    const std::filesystem::path& path, Format format, std::vector<std::string> header,
    std::vector<Row> rows) {
  Table table{std::move(header), std::make_unique<MemoryRows>(std::move(rows))};
  return write_table(path, format, table);
}

}  // namespace quarnel::exporting
