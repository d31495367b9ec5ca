/*
 * Checks the index as whole texts, so headings, blank lines and order are fixed along with the
 * links. The helpers build cards with just the data a case needs: page() gives a titled card with
 * an optional link score, home() the root page with its JSON-LD, titles and descriptions. Most
 * cases then go through llms_txt; the last one counts the nodes of jsonld_nodes directly.
 */
#include "export/cards/llms_txt.h"

#include <gtest/gtest.h>

#include "export/cards/test_cards.h"

namespace quarnel::exporting::cards {
namespace {

using core::CardKind;
using core::PropertyStatus;
using testing::make_card;
using testing::source;

CardSource page(const std::string& url, const std::string& title, std::optional<double> score = std::nullopt,
                CardKind kind = CardKind::page, const std::string& description = "") {
  std::vector<testing::Prop> props{{"title", title}};
  // Given as rejected on purpose: the texts expected below still contain it, which shows that the
  // index does not filter by status.
  if (!description.empty()) props.push_back({"description", description, PropertyStatus::rejected});
  CardSource s = source(make_card(url, kind, props));
  s.page.link_score = score;
  return s;
}

// The card gets no title property, so its own entry shows the URL as link text.
CardSource home(std::vector<std::string> json_ld, std::vector<std::string> titles = {},
                std::vector<std::string> descriptions = {}) {
  return source(make_card("https://s.example/", CardKind::page, {}),
                {.json_ld = std::move(json_ld), .titles = std::move(titles), .descriptions = std::move(descriptions)});
}

std::string title_line(const CardSources& sources) {
  const std::string text = llms_txt(sources, {}, {});
  return text.substr(0, text.find('\n'));
}

// With no cards there is no host to fall back on, so the title is empty and no section follows.
TEST(CardLlms, EmptyExport) { EXPECT_EQ(llms_txt({}, {}, {}), "# \n\n"); }

TEST(CardLlms, SiteNameAndSummary) {
  EXPECT_EQ(title_line({home({R"({"@type":"Organization","name":"  Acme Goods "})"})}), "# Acme Goods");
  EXPECT_EQ(title_line({home({R"([{"@type":"https://schema.org/WebSite"},{"@type":"http://schema.org/Organization","name":"Org"}])"})}),
            "# Org");
  // The Store's name is a number, so the search goes on to the next node of the graph.
  EXPECT_EQ(title_line({home({R"({"@graph":[{"@type":"Store","name":7},{"@type":"LocalBusiness","name":"Local"}]})"})}),
            "# Local");
  // Product is not a site type and the second block does not parse, so the trimmed page title is
  // used.
  EXPECT_EQ(title_line({home({R"({"@type":"Product","name":"P"})", "{bad"}, {" Home title "})}), "# Home title");
  // The home page is found although it is second in the list.
  EXPECT_EQ(title_line({page("https://s.example/a", "A"), home({}, {"Later home"})}), "# Later home");
  EXPECT_EQ(title_line({page("https://shop.example:8080/a", "A")}), "# shop.example");
  const std::string text = llms_txt({home({}, {}, {"Shoes   for\n trails,  and more"})}, {}, {});
  EXPECT_EQ(text, "# s.example\n\n> Shoes for trails, and more\n\n## Pages\n\n- [https://s.example/](https://s.example/)\n\n");
}

TEST(CardLlms, SectionsLimitsAndOptional) {
  core::CardsExportOptions options;
  options.llms_section_limit = 2;
  const CardSources sources = {
      page("https://s.example/p/1", "P1", 1, CardKind::product, "First product"),
      page("https://s.example/blog/a", "Blog A", 5),
      page("https://s.example/p/2", "P2", 3, CardKind::product),
      page("https://s.example/p/3", "P3", std::nullopt, CardKind::product),
      page("https://s.example/about", "About"),
      page("https://s.example/Zeta/z", "Zeta"),
      page("https://s.example/blog/b", "Blog B", 9),
      page("https://s.example/blog/c", "Blog C", 5),
  };
  // Products score 3, 1 and none, so P3 is the one past the limit of 2. In blog, A and C tie at 5
  // and keep their source order behind B with 9, which sends C to the end.
  EXPECT_EQ(llms_txt(sources, options, {}),
            "# s.example\n\n"
            "## Products\n\n"
            "- [P2](https://s.example/p/2)\n"
            "- [P1](https://s.example/p/1): First product\n\n"
            "## Zeta\n\n- [Zeta](https://s.example/Zeta/z)\n\n"
            "## about\n\n- [About](https://s.example/about)\n\n"
            "## blog\n\n- [Blog B](https://s.example/blog/b)\n- [Blog A](https://s.example/blog/a)\n\n"
            "## Optional\n\n- [P3](https://s.example/p/3)\n- [Blog C](https://s.example/blog/c)\n\n");
  options.llms_section_limit = 0;
  // A limit of 0 works as 1: P2 with score 3 stays in its section and P1 moves to the closing one.
  const std::string one = llms_txt({sources[0], sources[2]}, options, {});
  EXPECT_NE(one.find("## Optional\n\n- [P1]"), std::string::npos) << one;
}

TEST(CardLlms, LinksToTheWrittenCopiesAndEscapedTexts) {
  core::CardsExportOptions options;
  options.links_to_markdown = true;
  const CardSources sources = {
      page("https://s.example/shoes/", "Shoes [new]\nline", std::nullopt, CardKind::page, "a\\b [x](y)\r\nz"),
      page("https://s.example/caf%C3%A9?q=1", "Café"),
      page("https://s.example/a(b", "Paren"),
  };
  // The names match the sources by position, while the output follows the folder names. The query
  // of the second URL is gone because only the origin is taken from it.
  const std::string text = llms_txt(sources, options, {"shoes/index.md", "café-1.md", "a_b.md"});
  EXPECT_EQ(text,
            "# s.example\n\n"
            "## a(b\n\n- [Paren](https://s.example/a_b.md)\n\n"
            "## caf%C3%A9\n\n- [Café](https://s.example/caf%C3%A9-1.md)\n\n"
            "## shoes\n\n"
            "- [Shoes \\[new\\] line](https://s.example/shoes/index.md): a\\\\b \\[x\\](y) z\n\n");
  options.links_to_markdown = false;
  // The same page linked directly: now the parenthesis in its URL has to be escaped.
  EXPECT_NE(llms_txt(sources, options, {}).find("- [Paren](https://s.example/a\\(b)"), std::string::npos);
}

TEST(CardLlms, JsonLdNodes) {
  EXPECT_EQ(jsonld_nodes("not json").size(), 0u);
  // Five in all: 1 and {"a":1} from the first graph, 2 and its typed parent from the second, and
  // the third object itself, as its @graph is not an array. The top-level "s" is dropped.
  EXPECT_EQ(jsonld_nodes(R"([{"@graph":[1,{"a":1}]},{"@graph":[2],"@type":"X"},{"@graph":{}},"s"])").size(), 5u);
}

}  // namespace
}  // namespace quarnel::exporting::cards
