/*
 * Checks the table writer by comparing exact bytes of the text formats and by reading files back
 * with outside programs: Python, xmllint and LibreOffice. A fixture writes rows into a temporary
 * folder and hands back the file's content, and several tests share one set of sample rows full of
 * edge cases. The helpers for cell text, formula guards, JSON keys, XML names and sheet names are
 * also tested directly. Checks that depend on an outside program come after a macro that names it
 * and how to install it.
 */
#include "export/table_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "export/cell_text.h"
#include "export/xlsx_book.h"
#include "testing/libreoffice.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns and line feeds as they are on disk. A file that cannot be
// opened reads as the empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Title appears twice, so JSON must tell the two columns apart while CSV and XLSX repeat the
// label.
const std::vector<std::string> kHeader = {"URL", "Title", "Title", "Count", "Score", "OK"};

// Against the six labels, the third row is too short and the last has a seventh cell. The rows
// also hold text that needs quoting, text that looks like a formula, a line feed inside a cell and
// a NaN.
std::vector<Row> sample_rows() {
  return {
      {Cell::Text("https://a.test/"), Cell::Text("Hello, \"world\""), Cell(), Cell::Int(-3),
       Cell::Float(2.0), Cell::Bool(true)},
      {Cell::Text("https://a.test/b"), Cell::Text("=SUM(A1)"), Cell::Text("line\nbreak"),
       Cell::Int(12), Cell::Float(1.23456), Cell::Bool(false)},
      {Cell::Text("https://a.test/c")},  // short row
      {Cell::Text("https://a.test/d"), Cell(), Cell(), Cell(), Cell::Float(NAN), Cell(),
       Cell::Text("surplus")},
  };
}

class TableWriterTest : public ::testing::Test {
 protected:
  // The file is named out plus the format's extension, so a second call with the same format
  // replaces the first file. Tests that hand the path to an outside program read whatever the
  // latest call wrote.
  std::string write(Format format, std::vector<Row> rows, const WriteOptions& options = {},
                    std::vector<std::string> header = kHeader, WriteCounts* counts = nullptr) {
    const fs::path path = dir / ("out." + std::string(format_extension(format)));
    Table table{std::move(header), std::make_unique<MemoryRows>(std::move(rows))};
    auto written = write_table(path, format, table, options);
    EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().to_string());
    // Counts are copied only on success; after a failure the caller's object keeps its former
    // values.
    if (counts && written.ok()) *counts = *written;
    return slurp(path);
  }
  quarnel::testing::TempDir dir{"quarnel-table-writer"};
};

TEST(CellText, FormsOfEveryKind) {
  struct Case {
    Cell cell;
    const char* text;
  };
  const Case cases[] = {
      {Cell(), ""},
      {Cell::Bool(true), "True"},
      {Cell::Bool(false), "False"},
      {Cell::Int(-42), "-42"},
      {Cell::Float(2.0), "2"},
      {Cell::Float(1.23456), "1.2346"},
      {Cell::Float(0.10), "0.1"},
      {Cell::Float(-0.00001), "0"},
      {Cell::Float(3.0), "3"},
      {Cell::Float(NAN), ""},
      {Cell::Float(INFINITY), ""},
      {Cell::Text("as is "), "as is "},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_text(c.cell), c.text);
}

TEST(FormulaGuard, FieldsASpreadsheetWouldEvaluate) {
  // A leading minus is accepted only when the whole field is a number. The trailing space in "-5 "
  // is enough to require the guard, and a leading plus requires it even before a plain digit.
  for (const char* guarded : {"=1+1", "+1", "@SUM(A1)", "-", "-a", "\tx", "\rx", "--1", "-1+1",
                              "-2+3+cmd|' /C calc'!A0", "-1)", "-.", "-1e", "-1.5.2", "-5 "}) {
    EXPECT_TRUE(needs_formula_guard(guarded)) << guarded;
  }
  // Only the first character makes a field suspect, so 1-2 and a=b pass, as does an equals sign
  // behind a space.
  for (const char* plain : {"-12", "-.5", "-0.25", "-7.", "-1.5e3", "-2E-4", "1-2", "a=b", "", " =x", "'=x"}) {
    EXPECT_FALSE(needs_formula_guard(plain)) << plain;
  }
}

TEST(UniqueJsonKeys, RepeatsGetTheFirstFreeNumber) {
  EXPECT_EQ(unique_json_keys({"Title", "Title", "Title"}),
            (std::vector<std::string>{"Title", "Title (2)", "Title (3)"}));
  // The second URL takes "URL (2)" before the label of that very name is reached, so the third
  // label has to be numbered in turn and becomes "URL (2) (2)".
  EXPECT_EQ(unique_json_keys({"URL", "URL", "URL (2)"}),
            (std::vector<std::string>{"URL", "URL (2)", "URL (2) (2)"}));
}

// Each character not allowed in a name turns into one underscore, so the equals sign and the quote
// in the rel label give two. A digit or hyphen is legal later in a name but not at its start, so
// it is kept behind an added underscore.
TEST(XmlText, ElementNamesAndCharacters) {
  EXPECT_EQ(xml_element_name("Meta Description 1"), "Meta_Description_1");
  EXPECT_EQ(xml_element_name("Status Code"), "Status_Code");
  EXPECT_EQ(xml_element_name("2xx"), "_2xx");
  EXPECT_EQ(xml_element_name(""), "_");
  EXPECT_EQ(xml_element_name("rel=\"next\""), "rel__next_");
  EXPECT_EQ(xml_element_name("Größe"), "Größe");
  EXPECT_EQ(xml_element_name("-x"), "_-x");
  // The length is passed because the literal contains a NUL, at which the string would otherwise
  // end. The vertical tab and the NUL go, the tab stays.
  EXPECT_EQ(strip_xml_invalid_chars(std::string("a\vb\0c\td", 7)), "abc\td");
  // The three bytes encode U+FFFE, which XML 1.0 does not allow even as a character reference.
  EXPECT_EQ(strip_xml_invalid_chars("x\xEF\xBF\xBEy"), "xy");
  std::string escaped;
  append_escaped_xml(escaped, "<a & 'b' \"c\">");
  EXPECT_EQ(escaped, "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;");
}

TEST_F(TableWriterTest, CsvBytes) {
  WriteCounts counts;
  EXPECT_EQ(write(Format::csv, sample_rows(), {}, kHeader, &counts),
            "URL,Title,Title,Count,Score,OK\n"
            "https://a.test/,\"Hello, \"\"world\"\"\",,-3,2,True\n"
            "https://a.test/b,'=SUM(A1),\"line\nbreak\",12,1.2346,False\n"
            "https://a.test/c,,,,,\n"
            "https://a.test/d,,,,,,surplus\n");
  EXPECT_EQ(counts, (WriteCounts{4, 1}));
  WriteOptions bom;
  bom.csv_bom = true;
  // Labels are written without the guard, so =Label stays as it is. The empty second label needs
  // no quotes, because the comma already shows that there are two fields.
  EXPECT_EQ(write(Format::csv, {}, bom, {"=Label", ""}), "\xEF\xBB\xBF=Label,\n");
  // A single empty column takes the quoted form in the header and in the data alike, so neither
  // record is a blank line.
  EXPECT_EQ(write(Format::csv, {{Cell()}}, {}, {""}), "\"\"\n\"\"\n");
  // The two fields show guard and quoting apart: a lone minus gets only the apostrophe, and the
  // second field starts with a letter and gets only quotes.
  EXPECT_EQ(write(Format::csv, {{Cell::Text("-"), Cell::Text("a\"=b")}}, {}, {"a", "b"}),
            "a,b\n'-,\"a\"\"=b\"\n");
  // Numbers stay numbers; a formula behind a minus sign does not run.
  EXPECT_EQ(write(Format::csv, {{Cell::Int(-5), Cell::Float(-0.5), Cell::Text("-1+1")}}, {}, {"a", "b", "c"}),
            "a,b,c\n-5,-0.5,'-1+1\n");
}

// The surplus cell of the last row is absent, as no key exists for it, and its NaN is null. The
// float 2.0 keeps its decimal, unlike in CSV, so a reader still sees a float.
TEST_F(TableWriterTest, JsonAndNdjsonBytes) {
  const std::string objects =
      "{\"URL\":\"https://a.test/\",\"Title\":\"Hello, \\\"world\\\"\",\"Title (2)\":null,"
      "\"Count\":-3,\"Score\":2.0,\"OK\":true}\n"
      "{\"URL\":\"https://a.test/b\",\"Title\":\"=SUM(A1)\",\"Title (2)\":\"line\\nbreak\","
      "\"Count\":12,\"Score\":1.23456,\"OK\":false}\n"
      "{\"URL\":\"https://a.test/c\",\"Title\":null,\"Title (2)\":null,\"Count\":null,"
      "\"Score\":null,\"OK\":null}\n"
      "{\"URL\":\"https://a.test/d\",\"Title\":null,\"Title (2)\":null,\"Count\":null,"
      "\"Score\":null,\"OK\":null}\n";
  EXPECT_EQ(write(Format::ndjson, sample_rows()), objects);
  std::string array = objects;
  // Derives the array body from the NDJSON text by putting a comma between records. Searching
  // again from the same position ends, because the replaced text no longer matches there.
  for (std::size_t at = array.find("}\n{"); at != std::string::npos; at = array.find("}\n{", at)) {
    array.replace(at, 3, "},\n{");
  }
  EXPECT_EQ(write(Format::json, sample_rows()), "[\n" + array + "]\n");
  EXPECT_EQ(write(Format::json, {}), "[]\n");
  EXPECT_EQ(write(Format::ndjson, {}), "");
}

TEST_F(TableWriterTest, XmlBytes) {
  WriteOptions names;
  names.xml_root = "pages";
  names.xml_row = "page";
  // The vertical tab is removed, while the carriage return is kept as a character reference. The
  // second row has no cells at all and still gets one empty element per label.
  EXPECT_EQ(write(Format::xml, {{Cell::Text("<a & 'b'>\v\r\n"), Cell::Bool(true)}, {}}, names,
                  {"URL", "In Sitemap"}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pages>\n"
            "  <page>\n    <URL>&lt;a &amp; &apos;b&apos;&gt;&#13;\n</URL>\n    <In_Sitemap>True</In_Sitemap>\n  </page>\n"
            "  <page>\n    <URL/>\n    <In_Sitemap/>\n  </page>\n"
            "</pages>\n");
  EXPECT_EQ(write(Format::xml, {}), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table>\n</table>\n");
}

TEST_F(TableWriterTest, ReadersOfEachFormatAgree) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"csv", "json"}), "python3",
                       quarnel::testing::apt_install("python3"));
  write(Format::csv, sample_rows());
  // Five records are the header and four rows, which holds only if the line feed inside the quoted
  // field does not end its record. Opening with newline='' leaves line ends to the csv module. The
  // last row has seven fields because of its surplus cell.
  const std::string csv_rows = quarnel::testing::python_oracle_output(
      "import csv, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
      "print(len(rows), rows[1][1], rows[2][1], repr(rows[2][2]), len(rows[4]))\n",
      {(dir / "out.csv").string()});
  EXPECT_EQ(csv_rows, "5 Hello, \"world\" '=SUM(A1) 'line\\nbreak' 7\n");

  write(Format::json, sample_rows());
  write(Format::ndjson, sample_rows());
  // The hook receives the pairs before they become a dict. A plain load would silently keep the
  // last of two equal keys, so a repeated key would go unnoticed.
  const std::string strict_json =
      "import json, sys\n"
      "def unique(pairs):\n"
      "    keys = [k for k, _ in pairs]\n"
      "    assert len(keys) == len(set(keys)), keys\n"
      "    return dict(pairs)\n"
      "doc = json.load(open(sys.argv[1]), object_pairs_hook=unique)\n"
      "lines = [json.loads(l, object_pairs_hook=unique) for l in open(sys.argv[2])]\n"
      "assert doc == lines\n"
      "print(len(doc), doc[1]['Title (2)'], doc[0]['Score'])\n";
  EXPECT_EQ(quarnel::testing::python_oracle_output(strict_json, {(dir / "out.json").string(), (dir / "out.ndjson").string()}),
            "4 line\nbreak 2.0\n");

  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("xmllint"), "xmllint",
                       quarnel::testing::apt_install("libxml2-utils"));
  write(Format::xml, sample_rows());
  // With --noout the document is parsed but not printed, which makes this a check of
  // well-formedness only.
  quarnel::testing::oracle_output({"xmllint", "--noout", (dir / "out.xml").string()});

  // A parser reads every character back, carriage returns too.
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"lxml"}), "python3-lxml",
                       quarnel::testing::apt_install("python3-lxml"));
  // XML parsers turn a raw carriage return, alone or before a line feed, into a line feed. Both
  // come back here only because they were written as references.
  write(Format::xml, {{Cell::Text("a\r\nb\rc\t&<>'\"")}}, {}, {"Text"});
  EXPECT_EQ(quarnel::testing::python_oracle_output(
                "import sys\nfrom lxml import etree\n"
                "print(repr(etree.parse(sys.argv[1]).getroot().findtext('row/Text')))\n",
                {(dir / "out.xml").string()}),
            "'a\\r\\nb\\rc\\t&<>\\'\"'\n");
}

TEST_F(TableWriterTest, FailedWriteLeavesNoFileAndKeepsTheOldOne) {
  const fs::path path = dir / "kept.csv";
  std::ofstream(path) << "earlier export\n";
  for (Format format : {Format::csv, Format::json, Format::ndjson, Format::xml, Format::xlsx}) {
    // The source fails after handing over 1000 rows, so the error arrives when the writer has
    // already taken in data. It also passes on an error of the sink, as a row source must.
    Table table{{"A"}, std::make_unique<StreamedRows>([](const RowSink& sink) -> WriteStatus {
                  for (int i = 0; i < 1000; ++i) {
                    if (auto s = sink({Cell::Int(i)}); !s) return s;
                  }
                  return core::fail(core::CoreError::storage("disk image is malformed"));
                })};
    const fs::path target = dir / ("kept." + std::string(format_extension(format)));
    if (format != Format::csv) std::ofstream(target) << "earlier export\n";
    auto written = write_table(target, format, table);
    ASSERT_FALSE(written.ok());
    // The text is the source's own error, the same for each format, so no layer wraps or replaces
    // it.
    EXPECT_EQ(written.error().to_string(), "storage: disk image is malformed");
    EXPECT_EQ(slurp(target), "earlier export\n") << format_extension(format);
  }
  // The folder must hold just the five earlier exports, one per format.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename().string().rfind("kept.", 0), 0u) << entry.path();
  }
  EXPECT_EQ(files, 5u);  // no temporary file stays behind
}

TEST_F(TableWriterTest, ParentFoldersAreCreated) {
  const fs::path path = dir / "a" / "b" / "out.ndjson";
  auto written = write_table_with_defaults(path, Format::ndjson, {"A"}, {{Cell::Int(1)}});
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(slurp(path), "{\"A\":1}\n");
  // A plain file stands where the parent folder would have to be, so the folder cannot be created
  // and the error is of the io kind.
  std::ofstream(dir / "file") << "x";
  auto blocked = write_table_with_defaults(dir / "file" / "out.csv", Format::csv, {"A"}, {});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().kind, core::CoreErrorKind::io);
}

TEST(SheetNames, SanitizedAsSpreadsheetsRequire) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Names are cut to 31 characters, so the 34 digits lose three. In the last case the cut leaves
  // 30 digits and an apostrophe, which may not end a name and is removed after the cut. History is
  // reserved by Excel in any letter case. The literal "a\x01" "b" is split because the hex escape
  // would otherwise take in the b.
  const Case cases[] = {
      {"Q1/Q2: [final]", "Q1_Q2_ _final_"},
      {"'quoted'", "quoted"},
      {"  ' padded '  ", "padded"},
      {"HISTORY", "History_"},
      {"", "Sheet"},
      {"   ", "Sheet"},
      {"a\x01" "b", "a_b"},
      {"0123456789012345678901234567890123", "0123456789012345678901234567890"},
      {"012345678901234567890123456789'x", "012345678901234567890123456789"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_sheet_name(c.in), c.out) << c.in;
}

// The workbook's parts as openpyxl reads them: sheet names, then per sheet
// its frozen cell, its autofilter range and its rows.
const char* kReadWorkbook =
    "import openpyxl, sys\n"
    "book = openpyxl.load_workbook(sys.argv[1])\n"
    "print(book.sheetnames)\n"
    "for ws in book.worksheets:\n"
    "    print(ws.title, ws.freeze_panes, ws.auto_filter.ref, [c.value for c in ws[1]])\n"
    "    for row in ws.iter_rows(min_row=2, values_only=True): print(list(row))\n"
    "    h = ws['A1']\n"
    "    print(h.font.b, h.font.color.rgb, h.fill.fgColor.rgb,"
    " [int(ws.column_dimensions[k].width) for k in sorted(ws.column_dimensions)])\n";

bool have_openpyxl() {
  return quarnel::testing::python_modules_available({"openpyxl"});
}

// The limit of 3 includes the header, so each sheet takes two data rows and five rows need three
// sheets: 2, 2 and 1. Each sheet repeats the header with its frozen row and filter, and the last
// filter range ends at row 2. The label of 70 characters gets a column width of 60, not 70.
TEST_F(TableWriterTest, XlsxSplitsLongTablesOverSheets) {
  WriteOptions options;
  options.max_rows_per_sheet = 3;
  std::vector<Row> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back({Cell::Int(i), Cell::Text("r" + std::to_string(i))});
  WriteCounts counts;
  write(Format::xlsx, rows, options, {"N", std::string(70, 'w')}, &counts);
  EXPECT_EQ(counts, (WriteCounts{5, 3}));
  QUARNEL_NEEDS_ORACLE(have_openpyxl(), "python3-openpyxl", quarnel::testing::apt_install("python3-openpyxl"));
  EXPECT_EQ(quarnel::testing::python_oracle_output(kReadWorkbook, {(dir / "out.xlsx").string()}),
            "['Export', 'Export (2)', 'Export (3)']\n"
            "Export A2 A1:B3 ['N', '" + std::string(70, 'w') + "']\n[1, 'r1']\n[2, 'r2']\n"
            "True FFFFFFFF FF1F3A5F [8, 60]\n"
            "Export (2) A2 A1:B3 ['N', '" + std::string(70, 'w') + "']\n[3, 'r3']\n[4, 'r4']\n"
            "True FFFFFFFF FF1F3A5F [8, 60]\n"
            "Export (3) A2 A1:B2 ['N', '" + std::string(70, 'w') + "']\n[5, 'r5']\n"
            "True FFFFFFFF FF1F3A5F [8, 60]\n");
}

TEST_F(TableWriterTest, XlsxCellsWidthsAndTheEmptyTable) {
  WriteCounts counts;
  std::vector<Row> rows = sample_rows();
  // The text is longer than the 32,767 characters a cell may hold and starts with control
  // characters, so escaping and cutting meet in one cell.
  rows[0][1] = Cell::Text(std::string("bad\x01\v chars ") + std::string(40000, 'x'));
  write(Format::xlsx, rows, {}, kHeader, &counts);
  EXPECT_EQ(counts, (WriteCounts{4, 1}));
  QUARNEL_NEEDS_ORACLE(have_openpyxl(), "python3-openpyxl", quarnel::testing::apt_install("python3-openpyxl"));
  // The length of 32767 is that of the stored text, escapes included. The filter range stops at F,
  // the last labelled column, although the surplus cell sits in G. The formula-like text has no
  // apostrophe, because the guard belongs to CSV.
  EXPECT_EQ(quarnel::testing::python_oracle_output(
                "import openpyxl, sys\n"
                "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                "print(ws.freeze_panes, ws.auto_filter.ref, len(ws['B2'].value), ws['B2'].value[:10])\n"
                "for row in ws.iter_rows(min_row=3, values_only=True): print(list(row))\n"
                "print([int(ws.column_dimensions[k].width) for k in sorted(ws.column_dimensions)])\n",
                {(dir / "out.xlsx").string()}),
            "A2 A1:F5 32767 bad_x0001_\n"  // the stored escape, which this reader leaves as it is
            "['https://a.test/b', '=SUM(A1)', 'line\\nbreak', 12, 1.23456, False, None]\n"
            "['https://a.test/c', None, None, None, None, None, None]\n"
            "['https://a.test/d', None, None, None, None, None, 'surplus']\n"
            "[18, 60, 12, 8, 10, 8]\n");

  // A table without rows still produces one sheet with its styled header, but no filter range.
  write(Format::xlsx, {}, {}, {"Only"}, &counts);
  EXPECT_EQ(counts, (WriteCounts{0, 1}));
  EXPECT_EQ(quarnel::testing::python_oracle_output(kReadWorkbook, {(dir / "out.xlsx").string()}),
            "['Export']\nExport A2 None ['Only']\nTrue FFFFFFFF FF1F3A5F [8]\n");
}

TEST_F(TableWriterTest, XlsxBookHoldsSeveralTablesWithDistinctNames) {
  // Two is the smallest workable limit: the header and one data row.
  auto book = XlsxBook::create(dir / "sub" / "book.xlsx", 0);  // 0 behaves as 2
  ASSERT_TRUE(book.ok());
  EXPECT_EQ((*book)->row_limit(), 2u);
  Table first{{"A"}, std::make_unique<MemoryRows>(std::vector<Row>{{Cell::Int(1)}, {Cell::Int(2)}})};
  Table second{{"B"}, std::make_unique<MemoryRows>(std::vector<Row>{{Cell::Int(3)}})};
  // One data row fits per sheet, so two rows fill "Links" and "Links (2)".
  auto a = append_table_sheets(**book, "Links", first);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, (WriteCounts{2, 2}));
  // Both "links" and "links (2)" are taken when case is ignored, so the third sheet becomes "links
  // (3)" and keeps its own spelling.
  auto b = append_table_sheets(**book, "links", second);  // Excel compares names without case
  ASSERT_TRUE(b.ok());
  EXPECT_EQ((*book)->sheet_count(), 3u);
  ASSERT_TRUE(save_workbook(**book).ok());
  // A limit above what a worksheet can hold is lowered to 1,048,576 rows.
  EXPECT_EQ(XlsxBook::create(dir / "x.xlsx", 5000000).value()->row_limit(), 1048576u);
  QUARNEL_NEEDS_ORACLE(have_openpyxl(), "python3-openpyxl", quarnel::testing::apt_install("python3-openpyxl"));
  EXPECT_EQ(quarnel::testing::python_oracle_output("import openpyxl, sys\nprint(openpyxl.load_workbook(sys.argv[1]).sheetnames)\n",
                                {(dir / "sub" / "book.xlsx").string()}),
            "['Links', 'Links (2)', 'links (3)']\n");
}

// Text as LibreOffice reads it back: escape-like sequences stay literal (it
// decodes "_x0009_" to a tab), control characters survive, the cell cap
// counts UTF-16 units, a long table continues on further sheets.
TEST_F(TableWriterTest, LibreOfficeReadsEveryCellBack) {
  const std::string literal = "_x0009_ _X000d_ _x41_ __x0042__";
  std::string emoji;
  // These are 40,000 units. The cap of 32,767 is odd, so 16,383 whole emoji (32,766 units) fit and
  // the last unit stays unused instead of holding half a pair.
  for (int i = 0; i < 20000; ++i) emoji += "\U0001F600";  // two UTF-16 units each
  std::string kept_emoji;
  for (int i = 0; i < 16383; ++i) kept_emoji += "\U0001F600";
  std::vector<Row> rows = sample_rows();
  // The two control characters are expected back, but U+FFFE is dropped.
  rows.push_back({Cell::Text(literal), Cell::Text("caf\u00e9 \u65e5\u672c"), Cell::Text("a\x01" "b\x1F\uFFFE" "c")});
  // The emoji would take units 32,767 and 32,768. It crosses the cap and is dropped whole, which
  // leaves the 32,766 letters.
  rows.push_back({Cell::Text(std::string(32766, 'x') + "\U0001F600"), Cell::Text(emoji)});
  // Its escape takes six more stored characters, which the cut makes room for.
  rows.push_back({Cell::Text("_x0041_" + std::string(32760, 'y'))});
  WriteOptions options;
  // Header and four sample rows fill the first sheet exactly, so the three rows added above land
  // on the second.
  options.max_rows_per_sheet = 5;
  write(Format::xlsx, rows, options);
  QUARNEL_NEEDS_ORACLE(quarnel::testing::libreoffice_available(), "LibreOffice Calc",
                       quarnel::testing::apt_install(quarnel::testing::kLibreOfficePackage));
  const fs::path book = dir / "out.xlsx";
  auto read = quarnel::testing::read_with_libreoffice({book});
  ASSERT_EQ(read[book].size(), 2u);
  EXPECT_EQ(read[book][0].name, "Export");
  // The trailing comma on the header is the unlabelled seventh column, which exists because of the
  // surplus cell. The score reads 1.23456 in full, where CSV rounds it to four decimals.
  EXPECT_EQ(read[book][0].csv,
            "URL,Title,Title,Count,Score,OK,\n"
            "https://a.test/,\"Hello, \"\"world\"\"\",,-3,2,TRUE,\n"
            "https://a.test/b,=SUM(A1),\"line\nbreak\",12,1.23456,FALSE,\n"
            "https://a.test/c,,,,,,\n"
            "https://a.test/d,,,,,,surplus\n");
  EXPECT_EQ(read[book][1].name, "Export (2)");
  const std::string& second = read[book][1].csv;
  // No row on this sheet has a seventh cell, so its header ends without the extra comma.
  const std::string head =
      "URL,Title,Title,Count,Score,OK\n" + literal + ",caf\u00e9 \u65e5\u672c,a\x01" "b\x1F" "c,,,\n";
  EXPECT_EQ(second.substr(0, head.size()), head);
  // In the last cell, the seven characters of _x0041_ are stored as 13. Adding 32,754 letters
  // gives 32,767, so six of the 32,760 letters are cut.
  const std::string tail = std::string(32766, 'x') + "," + kept_emoji + ",,,,\n_x0041_" + std::string(32754, 'y') +
                           ",,,,,\n";
  // Comparing the size as well as the end shows that nothing lies between head and tail. A failure
  // prints a byte count instead of the very long cells.
  EXPECT_TRUE(second.size() == head.size() + tail.size() && second.ends_with(tail))
      << "the long cells are not cut at 32,767 UTF-16 units: " << second.size() - head.size() << " bytes";
}

}  // namespace
}  // namespace quarnel::exporting
