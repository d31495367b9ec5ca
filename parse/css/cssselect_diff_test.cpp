// Compares the selector engine with lxml's cssselect on well-formed pages,
// where lxml's HTML parser and gumbo build the same tree. Skipped when no
// python3 with lxml and cssselect is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parse/css/gumbo_node.h"
#include "parse/css/html_document.h"
#include "parse/css/selector.h"
#include "testing/oracle.h"

namespace quarnel::parse::css {
namespace {

// Prints one TREE line per page, then one line per selector holding the indexes of the matched
// elements, in the order the C++ loop reads them. A selector that throws prints ERR and one that
// matches nothing prints an empty line, so the line count stays fixed. Comments are left out of
// the numbering because their tag is not a string.
constexpr const char* kScript = R"PY(
import json, sys
import lxml.html
from lxml.cssselect import CSSSelector
data = json.load(open(sys.argv[1], encoding="utf-8"))
for page in data["pages"]:
    root = lxml.html.document_fromstring(page)
    elements = [e for e in root.iter() if isinstance(e.tag, str)]
    index = {e: i for i, e in enumerate(elements)}
    print("TREE " + " ".join(e.tag for e in elements))
    for sel in data["selectors"]:
        try:
            found = CSSSelector(sel, translator="html")(root)
            print(" ".join(str(index[e]) for e in found))
        except Exception:
            print("ERR")
)PY";

// Well-formed pages only: explicit html, head and body, closed elements, no
// template (lxml keeps its contents in the tree).
const std::vector<std::string> kPages = {
    R"(<!DOCTYPE html><html lang="en"><head><title>Shop</title><meta name="description" content="A shop"></head><body>)"
    R"(<header class="top"><nav id="menu"><ul><li class="item first"><a href="/">Home</a></li><li class="item"><a href="/shop" rel="nofollow">Shop</a></li><li class="item last"><a href="https://example.com/x.pdf">PDF</a></li></ul></nav></header>)"
    R"(<main><article id="post" data-kind="news item"><h1>Title</h1><p class="lead">Lead <em>text</em></p><p>Body <a href="#top" hreflang="en-US">top</a></p><p></p>)"
    R"(<table><tbody><tr><td>1</td><td>2</td><td>3</td></tr><tr><td>4</td><td>5</td><td>6</td></tr></tbody></table></article>)"
    R"(<aside><h2>Side</h2><div class="box"><span>a</span><span>b</span><b>c</b><span>d</span></div></aside></main>)"
    R"(<footer lang="de-CH"><p>Fuß <span lang="fr">texte</span></p></footer></body></html>)",
    R"(<html><head><title>Form</title></head><body><div id="wrap"><form action="/go" method="post">)"
    R"(<input type="text" name="q" value="x"><input type="checkbox" name="c" checked><input type="radio" name="r">)"
    R"(<select name="s"><option value="1">one</option><option value="2" selected>two</option></select>)"
    R"(<textarea name="t">hi</textarea><button type="submit">Go</button></form>)"
    R"(<div class="a"><div class="b"><div class="a"><p class="x">deep</p></div></div></div>)"
    R"(<ol><li>1</li><li>2</li><li>3</li><li>4</li><li>5</li><li>6</li><li>7</li></ol>)"
    R"(<dl><dt>T</dt><dd>D</dd><dt>U</dt><dd>E</dd></dl></div></body></html>)",
};

// Each entry runs against both pages and has to parse here, since a parse error ends the test. An
// entry lxml refuses yields ERR, which can never equal a list of indexes and so shows up as a
// mismatch.
const std::vector<std::string> kSelectors = {
    "*", "p", "li", "a", "body *", "ul li a", "nav > ul > li", "li + li", "li ~ li", "h1 ~ p",
    "td + td + td", "div > div > div > p", "div.a p.x", ".a .a", ".a > .a", "div:not(.a) p",
    ".item.first", ".item:not(.first)", "#menu a", "#post p", "main > *", "article > p:empty",
    "[href]", "a[href^='/']", "a[href$='.pdf']", "a[href*='exam']", "a[rel=nofollow]",
    "[data-kind~=item]", "[data-kind~=news]", "[data-kind='news item']", "[hreflang|=en]",
    "[lang|=de]", "meta[name=description]", "li:first-child", "li:last-child",
    "li:only-child", "span:first-of-type", "span:last-of-type", "b:only-of-type",
    "td:nth-child(2)", "td:nth-child(odd)", "td:nth-child(even)", "li:nth-child(3n+1)",
    "li:nth-child(-n+3)", "li:nth-last-child(2)", "li:nth-last-child(-n+2)",
    "span:nth-of-type(2)", "span:nth-last-of-type(1)", "dd:nth-of-type(2n)",
    "dt:nth-last-of-type(odd)", "li:nth-child(n+5)", "li:nth-child(2n-1)", ":root", "html",
    "head > *", ":checked", "option:checked", "input:checked", "span:lang(fr)", "p:lang(de)",
    "*:lang(en)", ":is(h1, h2)", ":is(nav, aside) a, :is(nav, aside) span", ":is(td, li):first-child",
    "p em", "p > em", "title", "textarea", "form > *", "select > option + option",
    "aside div span + span", "aside div span ~ span", "td:not(:first-child)",
    "li:not(:nth-child(2n))", "a:not([href^='/'])", "div:empty", "ol li:nth-child(7)",
    "header nav ul li.item a[href]",
};

// Escapes only what JSON demands: quotes, backslashes and control bytes. Other bytes are copied as
// they are, so the UTF-8 in the pages survives and the script has to open the file as UTF-8.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Tries the imports themselves, so an interpreter without the modules is passed over just like a
// missing one. An empty result is what makes the test skip.
std::string find_python() {
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    const std::string cmd =
        std::string(py) + " -c 'import lxml.html, lxml.cssselect, cssselect' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return py;
  }
  return {};
}

// Gives the command's output without line feeds. A failed popen gives no lines, which the caller
// notices through its line count.
std::vector<std::string> run_lines(const std::string& cmd) {
  std::vector<std::string> lines;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return lines;
  std::string line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe)) {
    // A line longer than the buffer arrives in several pieces, so text is gathered until a piece
    // ends in a line feed. Output after the last line feed is dropped.
    line += buf;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  pclose(pipe);
  return lines;
}

TEST(CssSelectDifferential, AgreesWithLxmlCssselect) {
  const std::string python = find_python();
  QUARNEL_NEEDS_ORACLE(!python.empty(), "python3 with lxml and cssselect",
                       ::quarnel::testing::apt_install("python3-lxml python3-cssselect"));

  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir_template[] = "/tmp/quarnel-cssdiff-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  {
    // The inner scope matters: both streams are closed, and so flushed, before Python opens the
    // files.
    std::ofstream(dir + "/diff.py") << kScript;
    std::ofstream data(dir + "/data.json");
    data << "{\"pages\":[";
    for (std::size_t i = 0; i < kPages.size(); ++i) data << (i ? "," : "") << json_string(kPages[i]);
    data << "],\"selectors\":[";
    for (std::size_t i = 0; i < kSelectors.size(); ++i) {
      data << (i ? "," : "") << json_string(kSelectors[i]);
    }
    data << "]}";
  }
  const std::vector<std::string> lines =
      run_lines(python + " " + dir + "/diff.py " + dir + "/data.json");
  // The files go first because rmdir removes only an empty directory. All of this comes before the
  // assertion below, which would return from the test and leave the directory behind.
  std::remove((dir + "/diff.py").c_str());
  std::remove((dir + "/data.json").c_str());
  rmdir(dir.c_str());
  // One TREE line plus one line per selector for each page. With the count settled here, the reads
  // through line++ below stay in range.
  ASSERT_EQ(lines.size(), kPages.size() * (kSelectors.size() + 1));

  // The universal selector lists all elements of a page in document order, which gives the same
  // numbering as the script's index.
  auto all = parse_selector_list("*");
  ASSERT_TRUE(all.ok());
  std::size_t line = 0;
  for (const std::string& page : kPages) {
    const HtmlDocument doc(page);
    const std::vector<const GumboNode*> elements = select_all(*all, doc.document());
    std::string tree = "TREE";
    for (const GumboNode* e : elements) tree += " " + std::string(element_name(e));
    // Indexes name the same element on both sides only if the trees agree, so a difference here
    // ends the test before any selector is compared.
    ASSERT_EQ(lines[line++], tree) << "the two parsers built different trees";
    for (const std::string& sel : kSelectors) {
      auto list = parse_selector_list(sel);
      ASSERT_TRUE(list.ok()) << sel << ": " << list.error();
      std::string got;
      for (const GumboNode* e : select_all(*list, doc.document())) {
        // The search needs no bound: both lists come from the same walk over the same document, so
        // each match is also in elements.
        std::size_t i = 0;
        while (elements[i] != e) ++i;
        got += (got.empty() ? "" : " ") + std::to_string(i);
      }
      // A mismatch is recorded without stopping, and line advances either way, so the later
      // selectors still meet their own output.
      EXPECT_EQ(got, lines[line++]) << sel << "\n" << page;
    }
  }
}

}  // namespace
}  // namespace quarnel::parse::css
