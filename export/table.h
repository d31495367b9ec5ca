// Tables as every export writes them: a header of labels and a stream of rows
// of typed cells. A row source hands its rows over once, in order, and stops
// at the first error its callback returns, so a table of any size flows from
// the crawl file to the output without being held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"

namespace quarnel::exporting {

// One value of a table. Built only through the named constructors, so that a
// string literal never turns into a boolean by accident.
class Cell {
 public:
  enum class Kind : std::uint8_t { empty, boolean, integer, floating, text };

  Cell() = default;
  static Cell Bool(bool value) { return Cell(value); }
  static Cell Int(std::int64_t value) { return Cell(value); }
  static Cell Float(double value) { return Cell(value); }
  static Cell Text(std::string value) { return Cell(std::move(value)); }
  // Empty for the empty text: exported cells never hold an empty Text.
  static Cell TextOrEmpty(std::string value) {
    return value.empty() ? Cell() : Cell(std::move(value));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_empty() const { return kind() == Kind::empty; }
  bool boolean() const { return std::get<bool>(value_); }
  std::int64_t integer() const { return std::get<std::int64_t>(value_); }
  double floating() const { return std::get<double>(value_); }
  const std::string& text() const { return std::get<std::string>(value_); }

  friend bool operator==(const Cell&, const Cell&) = default;

 private:
  explicit Cell(bool v) : value_(v) {}
  explicit Cell(std::int64_t v) : value_(v) {}
  explicit Cell(double v) : value_(v) {}
  explicit Cell(std::string v) : value_(std::move(v)) {}
  std::variant<std::monostate, bool, std::int64_t, double, std::string> value_;
};

using Row = std::vector<Cell>;
using WriteStatus = core::Result<void, core::CoreError>;
// Takes one row; an error stops the source.
using RowSink = std::function<WriteStatus(Row row)>;

class RowSource {
 public:
  virtual ~RowSource() = default;
  // Hands every row to `sink` in order; the first error the sink returns
  // ends the walk and is returned.
  virtual WriteStatus for_each_row(const RowSink& sink) = 0;
};

// Rows held in memory, each handed over as a copy.
class MemoryRows : public RowSource {
 public:
  explicit MemoryRows(std::vector<Row> rows) : rows_(std::move(rows)) {}
  WriteStatus for_each_row(const RowSink& sink) override;

 private:
  std::vector<Row> rows_;
};

// Rows produced by a function as it goes (the export builders' streams).
class StreamedRows : public RowSource {
 public:
  using Producer = std::function<WriteStatus(const RowSink& sink)>;
  explicit StreamedRows(Producer produce) : produce_(std::move(produce)) {}
  WriteStatus for_each_row(const RowSink& sink) override { return produce_(sink); }

 private:
  Producer produce_;
};

struct Table {
  std::vector<std::string> header;
  std::unique_ptr<RowSource> rows;
};

struct WriteOptions {
  std::string sheet_name = "Export";
  std::string xml_root = "table";
  std::string xml_row = "row";
  std::uint32_t max_rows_per_sheet = 1048576;  // header row included
  bool csv_bom = false;
  char csv_delimiter = ',';
};

// Data rows written (header excluded) and parts: worksheets for XLSX, 1 otherwise.
struct WriteCounts {
  std::uint64_t rows = 0;
  std::uint64_t parts = 0;
  friend bool operator==(const WriteCounts&, const WriteCounts&) = default;
};

}  // namespace quarnel::exporting
