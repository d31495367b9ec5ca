// The AI files read back by outside readers: jq and Python's json for the
// OpenAI feed, Python's csv for the Merchant Center feed and the lists, YAML
// for the Markdown copies' front matter, json for the JSON-LD documents and
// fenced blocks, cmark for llms.txt, extruct for the JSON-LD blocks.
#include <gtest/gtest.h>

#include <fstream>

#include "analysis/cards/page_card.h"
#include "core/json/json.h"
#include "export/cards/export_path.h"
#include "export/cards/llms_txt.h"
#include "export/cards/shop_export_fixture.h"
#include "export/test_golden.h"
#include "testing/oracle.h"

namespace quarnel::exporting::cards {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::program_available;
using quarnel::testing::python_modules_available;
using quarnel::testing::python_oracle_output;
using testing::all_files;
using testing::CardExport;
using testing::files_under;

// Runs a whole export of the fixture shop before each test, so every test below only reads
// finished files beneath `out`. A fatal failure in SetUp makes gtest skip the test body, so no
// reader is started on a half-written folder.
class CardExportReaders : public CardExport {
 protected:
  // The base SetUp is called by hand because this override hides it; what the base fixture
  // prepares has to be there before export_to runs.
  void SetUp() override {
    CardExport::SetUp();
    out = crawl.folder() / "ai";
    auto summary = export_to(out, all_files());
    ASSERT_TRUE(summary) << summary.error().to_string();
  }
  fs::path out;
};

TEST_F(CardExportReaders, OpenAiFeedByJqAndPythonJson) {
  QUARNEL_NEEDS_ORACLE(program_available("jq"), "jq", quarnel::testing::apt_install("jq"));
  const std::string feed = (out / "feeds/openai.jsonl").string();
  // jq joins only strings with +, so the review count goes through tostring. One line of output
  // also proves that the feed holds exactly one record.
  EXPECT_EQ(quarnel::testing::oracle_output({"jq", "-r", ".item_id + \" \" + .price + \" \" + (.review_count|tostring)", feed}),
            "TS-42 129.90 EUR 12\n");
  // A plain json.loads keeps the last of two equal keys without a word. The first hook sees the
  // raw pairs and stops on a repeat; the second returns the keys in file order. The line-end check
  // covers the last record too, so the feed must end in a newline.
  const std::string keys = python_oracle_output(R"(
import json, sys
def no_repeats(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise SystemExit('repeated key in ' + repr(keys))
    return dict(pairs)
for line in open(sys.argv[1], encoding='utf-8'):
    assert line.endswith('\n')
    record = json.loads(line, object_pairs_hook=no_repeats)
    print(','.join(json.loads(line, object_pairs_hook=lambda p: [k for k, _ in p])))
)", {feed});
  // Compares the order of the keys as well as their names: moving a field in the feed breaks this
  // test.
  EXPECT_EQ(keys,
            "item_id,title,description,url,brand,seller_name,image_url,availability,price,target_countries,"
            "store_country,gtin,condition,product_category,material,color,size,dimensions,weight,review_count,"
            "star_rating,additional_image_urls\n");
}

TEST_F(CardExportReaders, TablesByPythonCsv) {
  QUARNEL_NEEDS_ORACLE(python_modules_available({"csv"}), "python3", quarnel::testing::apt_install("python3"));
  // The TSV is read with QUOTE_NONE, so a quote in a value is plain data and cannot swallow a tab;
  // the two lists are read with the default quoting. newline='' leaves line ends to the csv
  // module. Every row must have the full number of columns, 17 or 5.
  const std::string counts = python_oracle_output(R"(
import csv, sys
def rows(path, **kw):
    with open(path, newline='', encoding='utf-8') as f:
        return list(csv.reader(f, **kw))
tsv = rows(sys.argv[1], delimiter='\t', quoting=csv.QUOTE_NONE)
assert all(len(r) == 17 for r in tsv), [len(r) for r in tsv]
print(len(tsv), tsv[1][0], tsv[1][6])
for path in sys.argv[2:]:
    table = rows(path)
    assert all(len(r) == 5 for r in table), path
    print(len(table), table[-1])
)", {(out / "feeds/merchant.tsv").string(), (out / "verification.csv").string(),
     (out / "content-suggestions.csv").string()});
  EXPECT_EQ(counts,
            "2 TS-42 129.90 EUR\n"
            // The header, 43 values the pages do not confirm or the feeds miss, and the cards' 3 notes.
            "47 ['https://shop.example/..%20/..%20/.config/app/settings', 'image', 'missing', 'Merchant Center', '']\n"
            "4 ['', 'missing_information', 'Wet trails: =sole grip', '', 'test']\n");
}

// What the front matter of a card's copy must read as.
core::json::Value expected_front_matter(const core::Card& card, const core::PageRecord& page) {
  core::json::Object doc;
  doc.insert_or_assign("url", card.url);
  doc.insert_or_assign("type", card.kind == core::CardKind::product ? "Product" : "Page");
  if (page.data && page.data->lang && !page.data->lang->empty()) doc.insert_or_assign("lang", *page.data->lang);
  // The copies must quote this date. YAML reads a bare 2024-05-06 as a date object, which
  // json.dumps in the reader script refuses to write.
  doc.insert_or_assign("updated", "2024-05-06");
  // These three stand at the top level, and only with a usable status; the loop below leaves them
  // out of "product" so that no value is given twice.
  for (const char* key : {"title", "description", "image"}) {
    const auto* p = card.property(key);
    if (p && core::has_usable_status(p->status)) doc.insert_or_assign(key, p->value);
  }
  core::json::Object product;
  for (const auto& p : core::usable_facts(card)) {
    if (p.key != "title" && p.key != "description" && p.key != "image") product.insert_or_assign(p.key, p.value);
  }
  // Without facts the key is left out altogether, not written as an empty map; the notes follow
  // the same rule.
  if (!product.empty()) doc.insert_or_assign("product", std::move(product));
  if (!card.notes.empty()) {
    core::json::Array notes;
    for (const std::string& note : card.notes) notes.emplace_back(core::note_text(note));
    doc.insert_or_assign("notes", std::move(notes));
  }
  return core::json::Value(std::move(doc));
}

// Pairs each Markdown copy with its card by walking the stored pages again and asking for the
// names in the same order as the export. The order matters: of two pages cleaned to a_b.md, the
// first visited gets that name and the second a_b-1.md.
TEST_F(CardExportReaders, FrontMatterByYamlGivesTheCardsValues) {
  QUARNEL_NEEDS_ORACLE(python_modules_available({"yaml"}), "python3-yaml", quarnel::testing::apt_install("python3-yaml"));
  store::CrawlFileIo io(crawl.file());
  ExportNames seen;
  std::vector<std::string> args;
  core::json::Array expected;
  ASSERT_TRUE(io.all_page_records([&](const core::PageRecord& page) {
    // Must come before the name is asked for, as a skipped page that took a name would shift the
    // numbers of later ones.
    if (!analysis::cards::is_card_page(page)) return true;
    auto stored = io.card_properties(page.url);
    const core::Card card = analysis::cards::build_page_card(page, stored ? *stored : std::vector<core::CardProperty>{});
    args.push_back((out / "pages" / unique_export_name(seen, url_to_export_path(card.url, "md"))).string());
    expected.push_back(expected_front_matter(card, page));
    return true;
  }));
  // Fails early if the walk found too few pages; two empty outputs would otherwise compare equal.
  ASSERT_EQ(args.size(), 13u);
  // The slice starts after the four characters of the opening "---\n" and ends at the first
  // closing marker; a copy without one raises an error.
  const std::string read = python_oracle_output(R"(
import json, sys, yaml
for path in sys.argv[1:]:
    text = open(path, encoding='utf-8').read()
    assert text.startswith('---\n'), path
    front = text[4:text.index('\n---\n\n')]
    print(json.dumps(yaml.safe_load(front), ensure_ascii=False, sort_keys=True))
)", args);
  std::string want;
  for (const auto& doc : expected) {
    // Python's sorted keys and separators, for a comparison of values.
    want += python_oracle_output(
        "import json,sys; print(json.dumps(json.loads(sys.argv[1]), ensure_ascii=False, sort_keys=True))",
        {core::json::serialize(doc)});
  }
  EXPECT_EQ(read, want);
  // Pins one hard title by its characters, since the comparison above would pass if both sides had
  // lost them. json.dumps escapes the quote, tab, U+0007 and newline, but with ensure_ascii off it
  // prints U+0085 and the emoji as they are.
  EXPECT_NE(read.find("Boot \\\"Alpine\\\"\\tPro \\u0007 \u0085 \U0001F600 'single'\\nline two"), std::string::npos)
      << read;
}

TEST_F(CardExportReaders, JsonLdDocumentsAndFencedBlocksByPythonJson) {
  QUARNEL_NEEDS_ORACLE(python_modules_available({"json"}), "python3", quarnel::testing::apt_install("python3"));
  std::vector<std::string> args{out.string()};
  // The text before the first fence is dropped by [1:]; each later part is parsed up to its
  // closing fence, and a fence left open raises an error.
  const std::string counts = python_oracle_output(R"(
import json, pathlib, sys
root = pathlib.Path(sys.argv[1])
docs = sorted(root.glob('jsonld/**/*.json'))
for d in docs:
    doc = json.loads(d.read_text(encoding='utf-8'))
    assert doc['@context'] == 'https://schema.org' and doc['@type'] == 'Product', d
blocks = 0
for page in root.glob('pages/**/*.md'):
    text = page.read_text(encoding='utf-8')
    parts = text.split('\n```json\n')[1:]
    for part in parts:
        json.loads(part[:part.index('\n```\n')])
        blocks += 1
print(len(docs), blocks)
)", args);
  // Six documents and nine fenced blocks; the counts keep the loops from passing on an empty
  // folder.
  EXPECT_EQ(counts, "6 9\n");
}

TEST_F(CardExportReaders, LlmsTxtByCmark) {
  QUARNEL_NEEDS_ORACLE(program_available("cmark"), "cmark", quarnel::testing::apt_install("cmark"));
  const std::string xml = quarnel::testing::oracle_output({"cmark", "--to", "xml", (out / "llms.txt").string()});
  const std::string checked = python_oracle_output(R"(
import os, sys, urllib.parse, xml.etree.ElementTree as ET
ns = {'c': 'http://commonmark.org/xml/1.0'}
doc = ET.fromstring(sys.argv[1])
items = doc.findall('.//c:item', ns)
for item in items:
    links = item.findall('.//c:link', ns)
    assert len(links) == 1, ET.tostring(item)
    target = links[0].get('destination')
    assert target.startswith('https://shop.example/'), target
    name = urllib.parse.unquote(target[len('https://shop.example/'):])
    assert os.path.isfile(os.path.join(sys.argv[2], 'pages', name)), name
print(len(items), len(doc.findall('.//c:heading', ns)))
)", {xml, out.string()});
  EXPECT_EQ(checked, "13 8\n");
}

TEST_F(CardExportReaders, JsonLdNodesAgreeWithExtruct) {
  QUARNEL_NEEDS_ORACLE(python_modules_available({"extruct"}), "python3-extruct",
                       quarnel::testing::apt_install("python3-extruct"));
  std::vector<std::string> args;
  // Builds pairs of arguments, an HTML file and our nodes for it. A page without JSON-LD gives an
  // empty array, so extruct must find nothing there either.
  for (const auto& route : testing::shop_routes()) {
    if (route.status != 200) continue;
    const fs::path html = testing::shop_dir() / route.file_or_location;
    core::json::Array nodes;
    for (const auto& r : testing::shop_records(testing::kShop)) {
      if (r.url != testing::kShop + route.target || !r.data) continue;
      for (const std::string& block : r.data->structured.json_ld) {
        for (auto& node : jsonld_nodes(block)) nodes.push_back(std::move(node));
      }
    }
    args.push_back(html.string());
    args.push_back(core::json::serialize(core::json::Value(std::move(nodes))));
  }
  // Flattens extruct's items for comparison: the members of a @graph come first, then the object
  // around them if it has a @type of its own. Lists are compared, so the order of nodes counts.
  const std::string verdict = python_oracle_output(R"(
import json, sys
from extruct.jsonld import JsonLdExtractor
def nodes(items):
    out = []
    for item in items:
        if isinstance(item, dict) and isinstance(item.get('@graph'), list):
            out.extend(item['@graph'])
            if '@type' in item:
                out.append(item)
        elif isinstance(item, dict):
            out.append(item)
    return out
pages = 0
for path, ours in zip(sys.argv[1::2], sys.argv[2::2]):
    theirs = nodes(JsonLdExtractor().extract(open(path, encoding='utf-8').read()))
    assert theirs == json.loads(ours), (path, theirs, ours)
    pages += 1
print(pages)
)", args);
  EXPECT_EQ(verdict, "14\n");
}

}  // namespace
}  // namespace quarnel::exporting::cards
