/*
 * Turns workbooks into CSV text, one per sheet, by running soffice once and then reading what it
 * printed. The absolute, normalized path of each workbook is the key that ties an output line back
 * to the path the caller gave. A "convert" line selects the current workbook and the "Writing
 * sheet" lines after it add sheets to it, so the order of the output matters. The CSV files are
 * read into memory during the parse, so the result does not depend on the temporary folder.
 */
#include "testing/libreoffice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::testing {

namespace fs = std::filesystem;

namespace {

// CSV of every sheet (the last token, -1), comma (44), double quotes (34),
// UTF-8 (76), values rather than their shown form.
constexpr const char* kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

bool libreoffice_available() { return program_available("soffice"); }

std::map<fs::path, std::vector<LibreOfficeSheet>> read_with_libreoffice(const std::vector<fs::path>& workbooks) {
  std::map<fs::path, std::vector<LibreOfficeSheet>> out;
  if (workbooks.empty()) return out;
  TempDir dir("quarnel-libreoffice");
  std::vector<std::string> argv{"soffice", "-env:UserInstallation=file://" + (dir / "profile").string(),
                                "--headless", "--convert-to", kCsvFilter, "--outdir", (dir / "csv").string()};
  std::map<fs::path, fs::path> by_absolute;
  for (const fs::path& book : workbooks) {
    const fs::path absolute = fs::absolute(book).lexically_normal();
    by_absolute[absolute] = book;
    argv.push_back(absolute.string());
  }
  // A failed run is already a test failure inside oracle_output; whatever was printed is still
  // parsed.
  const std::string output = oracle_output(argv);
  // "convert <book> using filter : ..." and then one
  // "Writing sheet <name> -> <csv file>" line per sheet.
  std::istringstream lines(output);
  std::string line;
  const fs::path* current = nullptr;
  while (std::getline(lines, line)) {
    if (line.starts_with("convert ")) {
      const std::size_t end = line.find(" using filter");
      // "convert " is 8 characters long. When " using filter" is not found, end is npos and substr
      // takes the rest of the line.
      auto it = by_absolute.find(fs::path(line.substr(8, end - 8)).lexically_normal());
      current = it == by_absolute.end() ? nullptr : &it->second;
      // Creates an empty entry; if no sheet follows, the loop at the end reports the workbook and
      // drops it.
      if (current) out[*current];
    } else if (line.starts_with("Writing sheet ") && current) {
      // The last arrow is the separator, so a sheet named "a -> b" keeps its whole name.
      const std::size_t arrow = line.rfind(" -> ");
      if (arrow == std::string::npos) continue;
      out[*current].push_back({line.substr(14, arrow - 14), slurp(line.substr(arrow + 4))});
    }
  }
  // Goes over the requested workbooks, not the output, so one that was never mentioned is reported
  // as well.
  for (const auto& [absolute, book] : by_absolute) {
    auto it = out.find(book);
    if (it == out.end() || it->second.empty()) {
      ADD_FAILURE() << "LibreOffice did not open " << book << ":\n" << output;
      out.erase(book);
    }
  }
  return out;
}

std::vector<std::string> csv_records(std::string_view csv) {
  std::vector<std::string> out;
  std::string record;
  bool quoted = false;
  for (char c : csv) {
    // A doubled quote inside a quoted field flips the state twice and leaves it unchanged. The
    // quotes themselves stay in the record.
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted) {
      out.push_back(std::move(record));
      record.clear();
      continue;
    }
    record += c;
  }
  // Keeps a last record without LF: "a\nb" and "a\nb\n" both give two records.
  if (!record.empty()) out.push_back(std::move(record));
  return out;
}

}  // namespace quarnel::testing
