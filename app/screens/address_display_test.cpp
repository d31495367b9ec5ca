// Every table and list of the window that shows an address shows it as a
// person reads it: decoded path words and a readable host, the same on each.
#include <gtest/gtest.h>

#include <functional>

#include "app/backend/service/site_structure.h"
#include "app/exports/compare_crawl_list.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/ai_pages/cards_columns.h"
#include "app/screens/compare/change_list.h"
#include "app/screens/crawl/imported_cells.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/serp/serp_meter.h"

namespace quarnel::app::screens {
namespace {

// The address as stored: a punycode host and a path of percent-encoded UTF-8 bytes. kShown is the
// same address with both decoded.
constexpr const char* kStored = "https://xn--zckzah.example/%E3%82%BB%E3%83%BC%E3%83%AB/";
constexpr const char* kShown = "https://テスト.example/セール/";

// Each case wraps one display function in a lambda from stored address to shown text, so a single
// loop can check them all. A new list that shows addresses needs only another entry.
TEST(AddressDisplay, EveryListShowsTheAddressAsItReads) {
  register_translations();
  // A fixed locale keeps the result independent of the language of the machine running the test.
  set_current_locale("en");
  const struct {
    const char* display;
    std::function<std::string(const std::string&)> shown;
    std::string expected;
  } cases[] = {
      {"bot hits",
       [](const std::string& url) {
         store::BotHitRow row;
         row.url = url;
         return bot_hit_cell_text(row, 0);
       },
       kShown},
      {"imported data",
       [](const std::string& url) {
         store::ImportedRow row;
         row.url = url;
         return crawl::imported_row_cell_text(row, 0, 0);
       },
       kShown},
      {"AI pages list",
       [](const std::string& url) {
         core::CardRow row;
         row.url = url;
         return ai_pages::card_cell(row, ai_pages::CardColumn::url).text;
       },
       kShown},
      {"SERP screen's pages",
       [](const std::string& url) {
         core::PageRecord page;
         page.url = url;
         page.data = core::PageData{};
         const std::vector<SerpRow> rows = serp_rows({page});
         // Joins the short and the full form so that one comparison covers both. No rows gives an
         // empty string, which fails the comparison instead of reading past the end.
         return rows.empty() ? std::string() : short_address(rows[0].address) + " | " + rows[0].address;
       },
       std::string("/セール/ | ") + kShown},
      {"Folders panel",
       [](const std::string& url) {
         service::DirectoryNode folder;
         folder.path = url;
         const std::vector<DirectoryNode> tree = build_directory_tree({folder});
         // The folder's name is expected as the decoded path alone, without the host.
         return tree.empty() ? std::string() : tree[0].name;
       },
       "/セール/"},
      {"Compare's crawl pickers",
       [](const std::string& url) {
         StoredCrawlRow crawl;
         crawl.start_url = url;
         crawl.created_text = "2024-01-02 03:04";
         // at(0) throws when no label comes back, which fails the test rather than reading outside
         // the vector.
         const std::string label = crawl_picker_labels({crawl}).at(0);
         // Keeps what stands before the first double space, so the rest of the label is not
         // compared; without one, the whole label is. The expected address has no trailing slash
         // here, unlike kShown.
         return label.substr(0, label.find("  "));
       },
       "https://テスト.example/セール"},
  };
  // The display name is printed on a mismatch, since all cases share this one check.
  for (const auto& c : cases) EXPECT_EQ(c.shown(kStored), c.expected) << c.display;
}

}  // namespace
}  // namespace quarnel::app::screens
