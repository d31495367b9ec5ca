// Test support: the rows of a table as texts (the CSV cell text, "" for an
// empty cell), and a crawl reader over a test crawl's file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "export/cell_text.h"
#include "export/reports/report_table.h"
#include "export/test_export_crawl.h"
#include "store/crawl_file_io.h"

namespace quarnel::exporting::testing {

using TextRows = std::vector<std::vector<std::string>>;

inline TextRows texts_of(Table& table) {
  TextRows out;
  auto status = table.rows->for_each_row([&](Row row) -> WriteStatus {
    std::vector<std::string> texts;
    for (const Cell& c : row) texts.push_back(cell_text(c));
    out.push_back(std::move(texts));
    return {};
  });
  EXPECT_TRUE(status.ok()) << (status ? "" : status.error().to_string());
  return out;
}

inline TextRows texts_of(RowTable& table) {
  Table t{table.columns, std::make_unique<MemoryRows>(table.rows)};
  return texts_of(t);
}

inline std::vector<Row> rows_of(Table& table) {
  std::vector<Row> out;
  auto status = table.rows->for_each_row([&](Row row) -> WriteStatus {
    out.push_back(std::move(row));
    return {};
  });
  EXPECT_TRUE(status.ok());
  return out;
}

// The crawl file's own reader.
inline std::unique_ptr<store::CrawlReader> reader_of(TestExportCrawl& crawl) {
  return std::make_unique<store::CrawlFileIo>(crawl.file());
}

// A link of a kind, "from" to "to".
inline core::Link link(const std::string& from, const std::string& to,
                       core::LinkKind kind = core::LinkKind::hyperlink, const std::string& anchor = "") {
  core::Link l;
  l.from = from;
  l.to = to;
  l.kind = kind;
  l.anchor = anchor;
  return l;
}

inline void write_links(TestExportCrawl& crawl, const std::vector<core::Link>& links) {
  ASSERT_TRUE(crawl.file()->write_links(std::span<const core::Link>(links)).ok());
  crawl.flush();
}

}  // namespace quarnel::exporting::testing
