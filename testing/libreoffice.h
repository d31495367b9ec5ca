// LibreOffice Calc as an outside reader of workbooks: one headless run opens
// every given workbook and writes each of its sheets as a CSV file (UTF-8,
// comma separated, cell values as stored), with a profile folder of its own
// so that tests can run it side by side. Opening a dozen workbooks costs
// about as much as opening one, so tests hand over all of theirs at once.
//
//   QUARNEL_NEEDS_ORACLE(libreoffice_available(), "LibreOffice Calc", apt_install(kLibreOfficePackage));
//   auto books = read_with_libreoffice({a, b});
//   EXPECT_EQ(books[a][0].name, "Export");
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::testing {

inline constexpr const char* kLibreOfficePackage = "libreoffice-calc-nogui";

struct LibreOfficeSheet {
  std::string name;
  std::string csv;  // the sheet's cells, records ended by LF
};

bool libreoffice_available();

// Each workbook (by the path given) with its sheets in workbook order. A
// workbook that LibreOffice could not open fails the test with its output
// and is missing from the map.
std::map<std::filesystem::path, std::vector<LibreOfficeSheet>> read_with_libreoffice(
    const std::vector<std::filesystem::path>& workbooks);

// The records of CSV text ended by LF; a quoted line break stays inside its
// record. For comparing LibreOffice's sheet with our own CSV of a table.
std::vector<std::string> csv_records(std::string_view csv);

}  // namespace quarnel::testing
