// What the parser extracts as structured data, and what the validation reads
// of it, against extruct (python3-extruct) on the fixture pages of
// testdata/extruct: every JSON-LD block read alike (or failing alike), the
// same microdata and RDFa types, and the same short type names.
//
// Where the two readers part ways on purpose, departures.html holds one
// example of each, and the test pins the departure:
// - a block wrapped in an HTML comment reads here (extruct drops it);
// - a trailing comma and a raw control character inside a string are not
//   JSON, so they are parse errors here (extruct reads both leniently);
// - an itemtype without itemscope counts as microdata here (extruct only
//   looks at items);
// - a script inside noscript or template is no element of the document as
//   a browser builds it, so it is not read here (extruct's HTML parser reads
//   both).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "analysis/structured_data/validation.h"
#include "core/json/json.h"
#include "core/records/structured_data.h"
#include "core/testing/test_data.h"
#include "parse/parse_fixtures.h"
#include "parse/parse_page.h"
#include "parse/structured_data.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis {
namespace {

using core::json::Value;
namespace fs = std::filesystem;

fs::path fixture_dir() {
  return core::testing::source_dir() / "analysis/structured_data/testdata/extruct";
}

std::vector<fs::path> fixture_pages() {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(fixture_dir())) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// Python's truth test, which extruct applies to the items of a block.
bool truthy(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      return false;
    case Value::Kind::boolean:
      return v.as_bool();
    case Value::Kind::string:
      return !v.as_string().empty();
    case Value::Kind::array:
      return !v.as_array().empty();
    case Value::Kind::object:
      return !v.as_object().empty();
    default:
      return v.to_float() != 0;
  }
}

// A block as extruct yields it: none when it does not read, else the
// elements of a top-level array (or the top-level object), empty ones left out.
std::optional<std::vector<Value>> our_block_items(const std::string& block) {
  auto parsed = core::json::parse(parse::clean_json_ld(block));
  if (!parsed) return std::nullopt;
  std::vector<Value> items;
  if (parsed->is_array()) {
    for (const Value& v : parsed->as_array()) {
      if (truthy(v)) items.push_back(v);
    }
  } else if (parsed->is_object() && truthy(*parsed)) {
    items.push_back(*parsed);
  }
  return items;
}

std::optional<std::vector<Value>> oracle_block_items(const Value& block) {
  if (block.is_null()) return std::nullopt;
  return block.as_array();
}

std::string serialized(const std::vector<Value>& items) {
  return core::json::serialize(Value(core::json::Array(items.begin(), items.end())));
}

std::set<std::string> texts_of(const Value& array) {
  std::set<std::string> out;
  for (const Value& v : array.as_array()) out.insert(v.as_string());
  return out;
}

std::set<std::string> normalised(const std::set<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& n : names) out.insert(normalise_type_name(n));
  return out;
}

struct Departure {
  std::string page;
  std::size_t block;
  bool read_here;  // true: only we read it; false: only extruct does
};

const Departure kDepartures[] = {
    {"departures.html", 0, true},
    {"departures.html", 1, false},
    {"departures.html", 2, false},
};

// Blocks only extruct sees, by its block index; they come last on their page.
const std::map<std::string, std::size_t> kUnseenHere = {{"departures.html", 2}};

const Departure* departure_of(const std::string& page, std::size_t block) {
  for (const Departure& d : kDepartures) {
    if (d.page == page && d.block == block) return &d;
  }
  return nullptr;
}

TEST(ExtructOracle, FixturePagesAgree) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"extruct"}), "python3-extruct",
                       quarnel::testing::apt_install("python3-extruct"));
  const std::vector<fs::path> pages = fixture_pages();
  ASSERT_GE(pages.size(), 5u);
  quarnel::testing::TempDir dir("quarnel-extruct");
  const fs::path out = dir / "oracle.ndjson";
  std::vector<std::string> argv = {
      quarnel::testing::kDebianPython,
      (core::testing::source_dir() / "analysis/structured_data/testdata/extruct_oracle.py").string(),
      out.string()};
  for (const fs::path& p : pages) argv.push_back(p.string());
  auto run = quarnel::testing::run_program(argv);
  ASSERT_TRUE(run && run->exit_code == 0) << (run ? run->output : run.error());
  const auto text = core::testing::read_file(out);
  ASSERT_TRUE(text);

  std::size_t line_start = 0;
  for (const fs::path& path : pages) {
    const std::string page = path.filename().string();
    const std::size_t line_end = text->find('\n', line_start);
    ASSERT_NE(line_end, std::string::npos) << page;
    auto oracle = core::json::parse(std::string_view(*text).substr(line_start, line_end - line_start));
    line_start = line_end + 1;
    ASSERT_TRUE(oracle) << page;
    const core::json::Object& o = oracle->as_object();

    const auto html = core::testing::read_file(path);
    ASSERT_TRUE(html) << page;
    const core::StructuredData ours =
        parse::parse_page(parse::testing::html_fetch(*html, "http://shop.test/page.html"),
                          core::CrawlConfig{})
            .structured;

    // JSON-LD, block by block.
    core::json::Array oracle_blocks = o.find("json_ld")->as_array();
    if (const auto unseen = kUnseenHere.find(page); unseen != kUnseenHere.end()) {
      ASSERT_GE(oracle_blocks.size(), unseen->second) << page;
      for (std::size_t i = oracle_blocks.size() - unseen->second; i < oracle_blocks.size(); ++i) {
        EXPECT_FALSE(oracle_blocks[i].is_null()) << page << " block " << i;
      }
      oracle_blocks.resize(oracle_blocks.size() - unseen->second);
    }
    ASSERT_EQ(ours.json_ld.size(), oracle_blocks.size())
        << page << ": " << core::json::serialize(core::json::to_value(ours.json_ld)) << " vs "
        << core::json::serialize(*o.find("json_ld"));
    std::set<std::string> json_ld_types;
    for (std::size_t i = 0; i < ours.json_ld.size(); ++i) {
      const auto mine = our_block_items(ours.json_ld[i]);
      const auto theirs = oracle_block_items(oracle_blocks[i]);
      if (const Departure* d = departure_of(page, i)) {
        EXPECT_EQ(mine.has_value(), d->read_here) << page << " block " << i;
        EXPECT_EQ(theirs.has_value(), !d->read_here) << page << " block " << i;
        continue;
      }
      ASSERT_EQ(mine.has_value(), theirs.has_value()) << page << " block " << i;
      if (!mine) continue;
      EXPECT_EQ(*mine, *theirs) << page << " block " << i << ": " << serialized(*mine) << " vs "
                                << serialized(*theirs);
      for (const Value& item : *theirs) {
        for (const std::string& t : parse::collect_json_ld_types(item)) json_ld_types.insert(t);
      }
    }

    const std::set<std::string> oracle_micro = texts_of(*o.find("microdata_types"));
    const std::set<std::string> oracle_rdfa = texts_of(*o.find("rdfa_types"));
    const std::set<std::string> our_micro(ours.microdata_types.begin(), ours.microdata_types.end());
    const std::set<std::string> our_rdfa(ours.rdfa_types.begin(), ours.rdfa_types.end());
    if (page == "departures.html") {
      EXPECT_EQ(our_micro, std::set<std::string>{"https://schema.org/Product"});
      EXPECT_TRUE(oracle_micro.empty());
      continue;
    }
    // Microdata tokens are kept as written, so they match exactly; RDFa
    // tokens are terms or compact IRIs here and full IRIs in extruct, so
    // they are compared as the validation reads them, normalised.
    EXPECT_EQ(our_micro, oracle_micro) << page;
    EXPECT_EQ(normalised(our_rdfa), normalised(oracle_rdfa)) << page;

    // The short type names of all three syntaxes.
    std::set<std::string> oracle_types = json_ld_types;
    for (const auto* names : {&oracle_micro, &oracle_rdfa}) {
      for (const std::string& n : *names) oracle_types.insert(parse::short_type_name(n));
    }
    EXPECT_EQ(std::set<std::string>(ours.types.begin(), ours.types.end()), oracle_types) << page;
    EXPECT_EQ(ours.types.size(), std::set<std::string>(ours.types.begin(), ours.types.end()).size())
        << page;
  }
}

}  // namespace
}  // namespace quarnel::analysis
