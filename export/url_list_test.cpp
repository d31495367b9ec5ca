/*
 * Writes small list files into a temporary directory, reads them with read_url_list and compares
 * the whole result, so order and dropped repeats are checked along with the URLs. The file name
 * matters as much as the content, because its extension picks the text, table, spreadsheet or
 * sitemap reader. The fixture's two helpers cover the good and the failing reads. Spreadsheets are
 * built with libxlsxwriter instead, as their bytes cannot be written by hand. The single-candidate
 * rules are tested apart from files, through normalise_list_url.
 */
#include "export/url_list.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "testing/compression.h"
#include "testing/temp_dir.h"

namespace quarnel::exporting {
namespace {

using Urls = std::vector<std::string>;

class UrlListTest : public ::testing::Test {
 protected:
  // A failed read is recorded without stopping the test and gives an empty list. Where the
  // expected list is empty too, only the check in here tells a failure from a list without URLs.
  Urls read_ok(const std::string& name, std::string_view content) {
    auto list = read_url_list(dir.write(name, content).string());
    EXPECT_TRUE(list.ok()) << name << ": " << (list.ok() ? "" : list.error().to_string());
    return list.ok() ? *list : Urls{};
  }
  // An unexpected success gives "", which equals none of the expected messages, so the caller's
  // comparison fails as well.
  std::string read_error(const std::string& name, std::string_view content) {
    auto list = read_url_list(dir.write(name, content).string());
    EXPECT_FALSE(list.ok()) << name;
    return list.ok() ? "" : list.error().to_string();
  }
  // GoogleTest builds a new fixture object for each TEST_F, so every test has its own member and
  // file names need to differ only within one test.
  quarnel::testing::TempDir dir{"quarnel-url-list"};
};

TEST(NormaliseListUrl, StrictAndLenientCandidates) {
  struct Case {
    const char* candidate;
    bool lenient;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"  HTTPS://Example.COM  ", false, "https://example.com/"},
      {"\"<https://a.test/x>\"", false, "https://a.test/x"},
      {"'http://a.test'", false, "http://a.test/"},
      {"example.com/a", false, std::nullopt},  // strict: absolute only
      {"example.com/a", true, "https://example.com/a"},
      {"localhost", true, std::nullopt},          // no dot
      {".example.com", true, std::nullopt},       // starts with a dot
      {"ftp://example.com/", true, std::nullopt}, // another scheme
      {"https://a.test/x more", true, std::nullopt},  // white space inside
      {"https://a.test/\tx", true, std::nullopt},
      {"https://", true, std::nullopt},  // no host
      {"\"\"", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalise_list_url(c.candidate, c.lenient), c.expected)
        << c.candidate << (c.lenient ? " (lenient)" : " (strict)");
  }
}

TEST_F(UrlListTest, TextListsHostsCommentsAndRepeats) {
  // The bare host and the full URL become equal only after normalising, so repeats have to be
  // looked for in the normalised form. The second one also carries leading spaces and a CRLF
  // ending.
  EXPECT_EQ(read_ok("list.txt", "example.com\n# comment\n\n   https://example.com/  \r\n"),
            Urls{"https://example.com/"});
  // A name without an extension is read as a text list. Lines that do not qualify are passed over
  // without an error.
  EXPECT_EQ(read_ok("list", "shop.test/cat/1\nlocalhost\nmailto:a@b.test\nhttps://a.test/x y\n"),
            Urls{"https://shop.test/cat/1"});
  // A byte-order mark and gzip packing read like the plain file.
  const std::string plain = "a.test\nhttps://b.test/p\n";
  // Both byte-order marks have to go: one left over would stick to the host on the first line.
  EXPECT_EQ(read_ok("bom.txt", "\xEF\xBB\xBF\xEF\xBB\xBF" + plain), (Urls{"https://a.test/", "https://b.test/p"}));
  // The name does not end in .gz, so the packing has to be recognised from the content.
  EXPECT_EQ(read_ok("packed.txt", quarnel::testing::gzip_compress(plain)),
            (Urls{"https://a.test/", "https://b.test/p"}));
  EXPECT_EQ(read_ok("nothing.txt", "no urls here\n# at all\n"), Urls{});
}

TEST_F(UrlListTest, TablesPreferAbsoluteUrlsAnywhereElseFirstCellHosts) {
  // The quoted "Shop, all" holds a comma; splitting there would break the row. Once one cell holds
  // an absolute URL, cells such as "Home" are not tried as hosts.
  EXPECT_EQ(read_ok("pages.csv", "Name,URL\nHome,https://a.test/\n\"Shop, all\",\"https://a.test/shop\"\n"
                                 "Again,https://a.test/\n"),
            (Urls{"https://a.test/", "https://a.test/shop"}));
  // Without any absolute URL the first cells are read leniently. "Host" and "local" drop out
  // because they have no dot, so the header row needs no special treatment.
  EXPECT_EQ(read_ok("hosts.csv", "Host,Note\na.test,first\nb.test/x,\"second\"\nlocal,none\n"),
            (Urls{"https://a.test/", "https://b.test/x"}));
  // URLs are found in any column, also behind an empty first cell.
  EXPECT_EQ(read_ok("pages.tsv", "x\thttps://t.test/a\ty\n\thttp://t.test/b\n"),
            (Urls{"https://t.test/a", "http://t.test/b"}));
}

TEST_F(UrlListTest, SpreadsheetsGoThroughTheTableRule) {
  const std::string urls = (dir / "urls.xlsx").string();
  lxw_workbook* book = workbook_new(urls.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "One");
  worksheet_write_string(sheet, 0, 0, "Page", nullptr);
  worksheet_write_number(sheet, 0, 1, 1.5, nullptr);
  worksheet_write_string(sheet, 1, 1, "https://a.test/x", nullptr);
  lxw_worksheet* second = workbook_add_worksheet(book, "Two");
  worksheet_write_string(second, 0, 0, "HTTPS://B.test", nullptr);
  // workbook_close writes the file and frees the book, so it must come before the read, and `book`
  // must be assigned anew before its next use.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  auto list = read_url_list(urls);
  ASSERT_TRUE(list.ok()) << list.error().to_string();
  EXPECT_EQ(*list, (Urls{"https://a.test/x", "https://b.test/"}));

  const std::string hosts = (dir / "hosts.xlsx").string();
  book = workbook_new(hosts.c_str());
  sheet = workbook_add_worksheet(book, nullptr);
  worksheet_write_string(sheet, 0, 0, "a.test", nullptr);
  worksheet_write_string(sheet, 0, 1, "b.test", nullptr);  // not a first cell
  worksheet_write_string(sheet, 1, 0, "c.test", nullptr);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  list = read_url_list(hosts);
  ASSERT_TRUE(list.ok()) << list.error().to_string();
  EXPECT_EQ(*list, (Urls{"https://a.test/", "https://c.test/"}));
}

TEST_F(UrlListTest, SitemapsAndIndexesGiveTheirLocs) {
  // The first and fourth entries differ only in white space and become one after trimming. CDATA
  // keeps its "<" as it is, and the two references test the hexadecimal and decimal forms: 9731 is
  // 0x2603, in UTF-8 E2 98 83.
  const std::string sitemap =
      "<?xml version=\"1.0\"?>\n<!-- list -->\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
      "  <url><loc>\n https://a.test/?a=1&amp;b=2 </loc><lastmod>2024-01-01</lastmod></url>\n"
      "  <url><loc><![CDATA[https://a.test/c<d]]></loc></url>\n"
      "  <url><loc>https://a.test/&#x263A;&#9731;</loc></url>\n"
      "  <url><loc>https://a.test/?a=1&amp;b=2</loc></url>\n"
      "</urlset>\n";
  const Urls expected{"https://a.test/?a=1&b=2", "https://a.test/c<d",
                      "https://a.test/\xE2\x98\xBA\xE2\x98\x83"};
  EXPECT_EQ(read_ok("sitemap.xml", sitemap), expected);
  EXPECT_EQ(read_ok("sitemap.xml.gz", quarnel::testing::gzip_compress(sitemap)), expected);
  // The sitemaps that an index names are themselves the result; they are not opened.
  EXPECT_EQ(read_ok("index.xml",
                    "<sitemapindex><sitemap><loc>https://a.test/s1.xml</loc></sitemap>"
                    "<sitemap><loc>https://a.test/s2.xml</loc></sitemap></sitemapindex>"),
            (Urls{"https://a.test/s1.xml", "https://a.test/s2.xml"}));
}

TEST_F(UrlListTest, BadSitemapsFailWithTheirReason) {
  struct Case {
    const char* name;
    std::string content;
    std::string error;
  };
  // The unclosed document holds a complete <loc>, yet it gives an error and not a partial list.
  const Case cases[] = {
      {"root.xml", "<html><body/></html>", "parse: not a sitemap: root element <html>"},
      {"empty.xml", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", "parse: empty document"},
      {"open.xml", "<urlset><url><loc>https://a.test/</loc>", "parse: unclosed elements"},
      {"noloc.xml", "<urlset><url><lastmod>x</lastmod></url></urlset>", "parse: <url> without <loc>"},
      {"noloc2.xml", "<sitemapindex><sitemap/></sitemapindex>", "parse: <sitemap> without <loc>"},
      {"entity.xml", "<urlset><url><loc>https://a.test/&nbsp;</loc></url></urlset>",
       "parse: unknown entity &nbsp;"},
      // A packed plain list named .gz is read as a sitemap.
      {"list.gz", quarnel::testing::gzip_compress("https://a.test/\n"), "parse: empty document"},
      {"list2.gz", quarnel::testing::gzip_compress("<p>https://a.test/</p>"),
       "parse: not a sitemap: root element <p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.name, c.content), c.error) << c.name;
}

TEST_F(UrlListTest, MissingFileIsAnIoError) {
  // One name each for the text, spreadsheet and table readers, which must all report a missing
  // file in the same way.
  for (const char* name : {"absent.txt", "absent.xlsx", "absent.csv"}) {
    auto list = read_url_list((dir / name).string());
    ASSERT_FALSE(list.ok()) << name;
    EXPECT_EQ(list.error().kind, core::CoreErrorKind::io) << name;
    EXPECT_NE(list.error().to_string().find("No such file"), std::string::npos)
        << list.error().to_string();
  }
}

}  // namespace
}  // namespace quarnel::exporting
