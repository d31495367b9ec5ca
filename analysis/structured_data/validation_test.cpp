/*
 * Pins which issues validation reports, in which order and in which words. The tests go from the
 * small predicates on values, type names, contexts and dates to whole JSON-LD blocks, then to the
 * entry points for a page, a node and its children. Predicate and node tests parse their input
 * with json(); block tests hand over raw text, so the parser's own error wording is part of what
 * they compare. Issue lists pass through render() and are compared as lists of strings, so a
 * changed message, severity or order of checks shows up here as a failure.
 */
#include "analysis/structured_data/validation.h"

#include <gtest/gtest.h>

#include "analysis/structured_data/structured_data_rules.h"
#include "analysis/structured_data/test_values.h"
#include "core/json/json.h"

namespace quarnel::analysis {
namespace {

using core::json::Value;

// A parse failure is recorded but does not end the test: the caller goes on with a default Value,
// so one mistyped input is reported with its text and the cases after it still run.
Value json(std::string_view text) {
  auto v = core::json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v ? std::move(*v) : Value();
}

// "E Subject.property: message" / "W Subject: message", one per issue.
std::vector<std::string> render(const std::vector<SchemaIssue>& issues) {
  std::vector<std::string> out;
  for (const SchemaIssue& issue : issues) {
    // Only the letter is added here; the rest comes from issue_text, so these tests pin its layout
    // as well, for example "E Offer.price: required property is missing".
    out.push_back((issue.severity == IssueSeverity::Error ? "E " : "W ") + issue_text(issue));
  }
  return out;
}

// Arrays are searched to the bottom, objects are not looked into: [[], [[0]]] is present because
// of the 0 on its third level, [[], [[null]]] is absent, yet {"a": null} is present just for
// having a member.
TEST(ValueIsPresent, FollowsTheValueKinds) {
  const std::pair<std::string, bool> cases[] = {
      {"null", false},        {"false", true},       {"0", true},         {"-1.5", true},
      {R"("")", false},       {R"(" \n ")", false},  {R"(" x ")", true},  {"[]", false},
      {R"([null, ""])", false}, {R"([[], [[null]]])", false}, {R"([[], [[0]]])", true},
      {"{}", false},          {R"({"a": null})", true},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(value_is_present(json(text)), want) << text;
}

TEST(ValueIsPresent, DeepArraysDoNotExhaustTheStack) {
  // A million levels: far beyond what a recursive walk survives on a thread stack.
  Value absent = test_values::nested_arrays(Value(nullptr), 1'000'000);
  // The two values differ only in their innermost element, so a walk that gave up part way down
  // would answer the same for both and fail one of the checks.
  Value present = test_values::nested_arrays(Value("x"), 1'000'000);
  EXPECT_FALSE(value_is_present(absent));
  EXPECT_TRUE(value_is_present(present));
  // The checks above are EXPECT and not ASSERT, so that a failing one still reaches these calls;
  // ASSERT would leave the function before them.
  test_values::dismantle(absent);
  test_values::dismantle(present);
}

// The separators have no rank among themselves; whichever comes last decides, so "a/b:c#d" gives
// "d". The empty result for a trailing slash matters further down: ValidateStructuredData expects
// no issue for such a name.
TEST(NormaliseTypeName, KeepsTheLastSegment) {
  const std::pair<std::string, std::string> cases[] = {
      {"Product", "Product"},
      {" https://schema.org/Product ", "Product"},
      {"schema:Product", "Product"},
      {"http://example.test/v#Thing", "Thing"},
      {"https://schema.org/Product/", ""},  // ends with a separator
      {"a/b:c#d", "d"},
      {"  ", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalise_type_name(in), want) << in;
}

// The number inside the array is skipped without ending the walk, so "Offer" after it still
// arrives, and the names keep their order. A text held in an object under "@type" does not count,
// nor does a member spelled "type".
TEST(JsonLdTypes, TextsOnly) {
  EXPECT_EQ(jsonld_types(json(R"({"@type": " schema:Product "})")),
            std::vector<std::string>{"Product"});
  EXPECT_EQ(jsonld_types(json(R"({"@type": ["Product", 3, "https://schema.org/Offer"]})")),
            (std::vector<std::string>{"Product", "Offer"}));
  EXPECT_TRUE(jsonld_types(json(R"({"@type": {"a": "Product"}})")).empty());
  EXPECT_TRUE(jsonld_types(json(R"({"type": "Product"})")).empty());
}

// One matching entry is enough for an array, and an object inside an array is examined too. An
// object counts only through "@vocab": mapping the prefix "schema" to the same address does not
// make the context a schema.org one. The bare "schema.org" shows that no scheme is needed.
TEST(ContextIsSchemaOrg, TextsArraysAndVocab) {
  const std::pair<std::string, bool> cases[] = {
      {R"("https://schema.org")", true},
      {R"("http://schema.org/")", true},
      {R"("https://example.org/vocab")", false},
      {R"(["https://example.org", "https://schema.org"])", true},
      {R"(["https://example.org"])", false},
      {R"({"@vocab": "https://schema.org/"})", true},
      {R"({"@vocab": ["x", "schema.org"]})", true},
      {R"({"schema": "https://schema.org/"})", false},
      {R"([{"@vocab": "http://schema.org/"}])", true},
      {"null", false},
      {"1", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(context_is_schema_org(json(text)), want) << text;
}

// The date may stop after the year, month or day, but a time needs the full date before it and
// minutes in it, so "2024-01-01T10" fails. Outer white space is ignored while a space before the
// offset is not, and 'T' and 'Z' count only in upper case.
TEST(Iso8601DateShape, ShapeOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"2024", true},
      {"2024-05", true},
      {"2024-05-01", true},
      {" 2024-05-01 ", true},
      {"2024-13-45", true},  // values are not range-checked
      {"2024-01-01T10:00", true},
      {"2024-01-01 10:00", true},
      {"2024-01-01T10:00:00", true},
      {"2024-01-01T10:00:00.123Z", true},
      {"2024-01-01T10:00:00+01:00", true},
      {"2024-01-01T10:00-0500", true},
      {"2024-01-01T10:00Z", true},
      {"", false},
      {"   ", false},
      {"202", false},
      {"2024-1-5", false},
      {"2024/05/01", false},
      {"2024-01-01T10", false},
      {"2024-01-01T10:00:00 +01:00", false},
      {"2024-01-01T10:00:00+1", false},  // an offset needs three characters
      {"2024-01-01T10:00:00z", false},
      {"2024-01-01t10:00", false},
      {"2024-05-01x", false},
      {"May 1, 2024", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(is_iso8601_date_shape(text), want) << text;
}

// `issues` holds the complete rendered list in order; an empty list means that the block must give
// no issue at all. `name` is only printed when a case fails.
struct BlockCase {
  std::string name;
  std::string block;
  std::vector<std::string> issues;
};

// Each expectation lists everything its block gives, not just the point its name mentions. Cases
// about one rule therefore fill in the recommended properties, and a new one in a type profile can
// change several lists. In "product without offer, review or rating", image, description, sku and
// brand are given, the empty "review" array counts as absent, and "og:title" and "@id" are not
// reported as unrecognised, which leaves the offers error and "colour".
TEST(ValidateJsonLdBlock, IssuesInOrder) {
  // Ends in a comma, so at least one member must follow it. Without this context a block would
  // also report kBadContext.
  const std::string ctx = R"("@context": "https://schema.org", )";
  // Order is part of the contract. In the Event case a missing recommended property (offers, an
  // empty array) comes before the unrecognised validFrom, and the malformed endDate comes last. In
  // the Offer and ListItem cases the recommended warnings precede the error about price or name. A
  // child's issues follow those of its parent, but "@graph" elements come before the item that
  // holds them.
  const BlockCase cases[] = {
      {"empty object", "{}", {"E (document).@context: " + std::string(kBadContext),
                              "E (document).@type: " + std::string(kNoType)}},
      {"not JSON", "{", {"E (document): invalid JSON: EOF while parsing an object at line 1 column 1"}},
      {"blank block", "  ", {"E (document): invalid JSON: EOF while parsing a value at line 1 column 0"}},
      {"non-object at the top",
       "[1, {" + ctx + R"("@type": "Thing"}])",
       {"E (document): top-level JSON-LD value is not an object"}},
      {"context of another vocabulary",
       R"({"@context": "https://example.org", "@type": "Thing"})",
       {"E (document).@context: missing or non-schema.org @context"}},
      {"graph without a type: elements only, no type error",
       "{" + ctx + R"("@graph": [{"@type": "Organisation"}, 5, {"@type": "Thing"}]})",
       {"W Organisation: type is not a recognised schema.org type"}},
      {"graph with a type: the item too, after its elements",
       "{" + ctx + R"("@type": "Widget", "@graph": [{"@type": "Gadget"}]})",
       {"W Gadget: type is not a recognised schema.org type",
        "W Widget: type is not a recognised schema.org type"}},
      {"type member of any value counts as present",
       "{" + ctx + R"("@type": 7})",
       {}},
      {"product with name and offers; offer without price",
       "{" + ctx + R"("@type": "Product", "name": "Lamp", "offers": {"url": "/lamp"}})",
       {"W Product.image: recommended property is missing",
        "W Product.description: recommended property is missing",
        "W Product.sku: recommended property is missing",
        "W Product.brand: recommended property is missing",
        "W Offer.availability: recommended property is missing",
        "W Offer.priceValidUntil: recommended property is missing",
        "E Offer.price: required property is missing"}},
      {"product without offer, review or rating",
       "{" + ctx +
           R"("@type": "Product", "name": "Lamp", "image": "i", "description": "d", "sku": "1",
              "brand": "b", "review": [], "colour": "red", "og:title": "x", "@id": "#p"})",
       {"E Product.offers: " + std::string(kProductNeedsOffer),
        "W Product.colour: property is not recognised for this type"}},
      {"price without currency",
       "{" + ctx +
           R"("@type": "Offer", "price": "5", "availability": "a", "url": "u",
              "priceValidUntil": "2025-01-01"})",
       {"E Offer.priceCurrency: required property is missing"}},
      {"price given as a PriceSpecification node",
       "{" + ctx +
           R"("@type": "AggregateOffer", "lowPrice": 5, "priceSpecification": {"price": 5},
              "availability": "a", "url": "u", "priceValidUntil": "2025"})",
       {}},
      {"aggregate rating without counts; a rating is not held to them",
       "{" + ctx +
           R"("@type": "Product", "name": "n", "image": "i", "description": "d", "sku": "s",
              "brand": "b", "aggregateRating": {"ratingValue": 4},
              "review": {"author": "a", "reviewRating": {"ratingValue": 5},
                         "datePublished": "2024"}})",
       {"E AggregateRating.ratingCount: " + std::string(kRatingNeedsCount)}},
      {"breadcrumb with one untyped item, checked as a list item",
       "{" + ctx + R"("@type": "BreadcrumbList", "itemListElement": [{"position": 1}]})",
       {"W BreadcrumbList.itemListElement: Google expects at least two list items",
        "W ListItem.item: recommended property is missing",
        "E ListItem.name: required property is missing (name or item.name)"}},
      {"list item named through its item",
       "{" + ctx +
           R"("@type": "BreadcrumbList", "itemListElement": [
                {"position": 1, "item": {"name": "Home"}},
                {"@type": "ListItem", "position": 2, "name": "Lamps"}]})",
       {"W ListItem.item: recommended property is missing"}},
      {"breadcrumb list that is no array: nothing from the rule",
       "{" + ctx + R"("@type": "BreadcrumbList", "itemListElement": "x"})",
       {}},
      {"FAQ page: questions and answers by hint",
       "{" + ctx +
           R"("@type": "FAQPage",
              "mainEntity": [{"name": "Q?", "acceptedAnswer": {"upvoteCount": 1}}]})",
       {"E Answer.text: required property is missing"}},
      {"two type names: checked twice",
       "{" + ctx + R"("@type": ["Person", "Thingy"], "worksFor": "x", "logo": "l"})",
       {"W Person.logo: property is not recognised for this type",
        "W Thingy: type is not a recognised schema.org type"}},
      {"malformed dates, trimmed first; numbers not tested",
       "{" + ctx +
           R"("@type": "Event", "name": "n", "startDate": " 2024-05-01 ", "location": "l",
              "description": "d", "endDate": "2024/05/01", "image": "i", "offers": [],
              "organizer": "o", "eventStatus": "s", "performer": "p", "validFrom": 2024})",
       {"W Event.offers: recommended property is missing",
        "W Event.validFrom: property is not recognised for this type",
        "W Event.endDate: `2024/05/01` is not an ISO 8601 date"}},
      {"dates checked on types without profile, text kept as written",
       "{" + ctx + R"("@type": "Thing", "datePublished": " May 2024 "})",
       {"W Thing.datePublished: ` May 2024 ` is not an ISO 8601 date"}},
      {"empty member name reported",
       "{" + ctx + R"("@type": "Person", "": 1})",
       {"W Person.: property is not recognised for this type"}},
      {"web-page list by the name under test",
       "{" + ctx +
           R"("@graph": [{"@type": "AboutPage", "breadcrumb": "b"},
                         {"@type": "ImageGallery", "breadcrumb": "b"},
                         {"@type": "QAPage", "breadcrumb": "b"}]})",
       {"W ImageGallery.breadcrumb: property is not recognised for this type"}},
  };
  // Comparing whole lists checks number, order and wording in one step, so an extra issue fails a
  // case just as a missing one does.
  for (const BlockCase& c : cases) {
    EXPECT_EQ(render(validate_jsonld_block(c.block)), c.issues) << c.name;
  }
}

// 110 is the last accepted length and 111 the first reported one. With two-byte characters, 110 of
// them take 220 bytes, so a limit counted in bytes would wrongly report the first headline.
TEST(ValidateJsonLdBlock, HeadlineLimitCountsCharacters) {
  auto headline_issues = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "\u00e9";  // two bytes, one character
    // The image, dates and author are filled in so that the headline is the only thing left to
    // report.
    const std::string block = R"({"@context": "https://schema.org", "@type": "NewsArticle",
        "image": "i", "datePublished": "2024", "dateModified": "2024", "author": "a",
        "headline": ")" + text + "\"}";
    return render(validate_jsonld_block(block));
  };
  EXPECT_EQ(headline_issues(110), std::vector<std::string>{});
  EXPECT_EQ(headline_issues(111), std::vector<std::string>{
                                      "W NewsArticle.headline: headline longer than 110 characters"});
}

// Thirteen "about" levels below a top-level Thing: the node at depth 12 is
// checked, the one at depth 13 is not.
TEST(ValidateJsonLdBlock, NodesBelowTwelveLevelsAreIgnored) {
  // Builds `depth` nested "about" objects and puts the unknown type into the innermost; for 2 the
  // block ends in "about": {"about": {"@type": "Nonesuch"}}. The objects between have no type and
  // give no issue, so the one warning can come only from the innermost node and shows that the
  // walk got there.
  auto block_with_depth = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += R"("about": {)";
      close += "}";
    }
    return R"({"@context": "https://schema.org", "@type": "Thing", )" + open +
           R"("@type": "Nonesuch")" + close + "}";
  };
  EXPECT_EQ(render(validate_jsonld_block(block_with_depth(12))),
            std::vector<std::string>{"W Nonesuch: type is not a recognised schema.org type"});
  EXPECT_TRUE(validate_jsonld_block(block_with_depth(13)).empty());
}

// Text still inside its wrapper is not JSON and would give an "invalid JSON" error, so an empty
// list shows that the wrapper was read through and the node inside was checked.
TEST(ValidateJsonLdBlock, ReadsThroughCommentWrappers) {
  EXPECT_TRUE(validate_jsonld_block(
                  "<!--\n{\"@context\": \"https://schema.org\", \"@type\": \"Thing\"}\n-->")
                  .empty());
}

TEST(ValidateStructuredData, BlocksThenMicrodataThenRdfa) {
  core::StructuredData data;
  data.json_ld = {R"({"@context": "https://schema.org", "@type": "Gizmo"})", "[]"};
  data.microdata_types = {"https://schema.org/Product", "http://example.test/Widget",
                          "https://schema.org/"};
  data.rdfa_types = {"schema:Person", "og:article", "product"};
  EXPECT_EQ(render(validate_structured_data(data)),
            (std::vector<std::string>{"W Gizmo: type is not a recognised schema.org type",
                                      "W Widget: type is not a recognised schema.org type",
                                      "W article: type is not a recognised schema.org type",
                                      "W product: type is not a recognised schema.org type"}));
}

// All three calls append to the same list, and only the first may add to it. It has no type, so it
// is checked as an Answer and lacks "text"; the second has its own type, and using the hint there
// would add the same error again.
TEST(ValidateSchemaNode, HintAppliesOnlyWithoutOwnTypes) {
  std::vector<SchemaIssue> issues;
  validate_schema_node(json(R"({"name": "x"})"), "Answer", issues, 0);
  validate_schema_node(json(R"({"@type": "Thing"})"), "Answer", issues, 0);
  // Depth 13 is past kMaxNodeDepth, so even an unknown type is passed over.
  validate_schema_node(json(R"({"@type": "Gizmo"})"), "Answer", issues, 13);
  EXPECT_EQ(render(issues), std::vector<std::string>{"E Answer.text: required property is missing"});
}

// Empty objects make a hint visible: {} checked as a Rating or an Answer lacks its required
// property, while "address" and "mainEntity" give nothing here. The node's own type "x" is not
// reported, because this function checks only the children and takes the parent profile from its
// argument.
TEST(ValidateChildNodes, HintsByMemberNameThenParentProfile) {
  std::vector<SchemaIssue> issues;
  validate_child_nodes(json(R"({"@type": "x", "address": {}, "reviewRating": {},
                                "mainEntity": {}, "acceptedAnswer": {}})"),
                       "Question", issues, 0);
  EXPECT_EQ(render(issues), (std::vector<std::string>{
                                "E Rating.ratingValue: required property is missing",
                                "E Answer.text: required property is missing"}));
}

}  // namespace
}  // namespace quarnel::analysis
