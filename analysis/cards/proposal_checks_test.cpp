/*
 * Runs the proposal check against a card built from a small shoe page, and the search filter
 * against a card put together by hand. The page text and the stored properties are chosen so that
 * each refusal has a row that triggers it, next to rows that pass narrowly.
 */
#include "analysis/cards/proposal_checks.h"

#include <gtest/gtest.h>

#include "analysis/cards/page_card.h"
#include "analysis/cards/test_pages.h"

namespace quarnel::analysis::cards {
namespace {

using core::PropertyStatus;
using testing::card_page;
using testing::stored_property;

const std::string kUrl = "https://shop.example/p/x";
// Holds a thousands separator, a split code, curly quotes and a double space, so that the rows can
// test matching beyond the literal text.
const std::string kText =
    "Trail Shoe by ACME. Now only 1.299 EUR. Colour: red. Fits 17 sizes. Code 12-34 or 1234. Weighs 5.0 kg. "
    "It\u2019s  great for \u201cmountain\u201d runs.";

// The page itself declares the name, the color and a description, while the stored agent values
// stand in three different states: proposed, accepted and rejected.
core::Card shoe_card() {
  const auto page = card_page({.url = kUrl,
                               .json_ld = {R"({"@type":"Product","name":"Trail Shoe","color":"red"})"},
                               .text = kText,
                               .descriptions = {"A shoe"}});
  return build_page_card(page, {stored_property(kUrl, "size", "42", "Fits 17 sizes", PropertyStatus::proposed),
                                stored_property(kUrl, "material", "mesh", "Trail Shoe by ACME", PropertyStatus::accepted),
                                stored_property(kUrl, "weight", "5", "Weighs 5.0 kg", PropertyStatus::rejected)});
}

// The first rows follow the order of the checks. "Trail Shoe " is refused because only 10
// characters remain after trimming. The 1299 row passes through its digits, and gtin 7 passes as
// plain text inside 17. In the last row "5 kg" is not in "5.0 kg" and has one digit only, so both
// routes fail.
TEST(CardProposal, ChecksInOrder) {
  const core::Card card = shoe_card();
  const struct {
    const char* key;
    std::string value;
    std::string quote;
    std::optional<std::string> refusal;
  } cases[] = {
      {"Colour", "red", "Colour: red. Fits", "unknown property `Colour`"},
      {"color", "red", "Colour: red. Fits", "`color` is already declared by the page (JSON-LD) and cannot be overwritten"},
      {"description", "A shoe", "Trail Shoe by ACME", "`description` is already declared by the page (meta tag) and cannot be overwritten"},
      {"material", "mesh", "Trail Shoe by ACME", "`material` was already decided by the user and cannot be replaced"},
      {"weight", "5", "Weighs 5.0 kg.", "`weight` was already decided by the user and cannot be replaced"},
      {"size", "17", "Fits 17 sizes", std::nullopt},
      {"brand", "ACME", "Trail Shoe ", "the quote must be between 12 and 500 characters"},
      {"brand", "Trail", "  Trail Shoe b  ", std::nullopt},
      {"brand", "ACME", std::string(501, 'a'), "the quote must be between 12 and 500 characters"},
      {"brand", "  ", "Trail Shoe by ACME", "the value is empty"},
      {"brand", "ACME" + std::string(497, ' '), "Trail Shoe by ACME", "the value is longer than 500 characters"},
      {"brand", "ACME", "Trail Shoe by Zeta", "the quote does not appear in the page text"},
      {"brand", "ACME", "TRAIL shoe\u00a0by  acme", std::nullopt},
      {"brand", "Zeta", "Trail Shoe by ACME", "the value is not contained in the quote"},
      {"use_cases", "hiking", "great for \"mountain\" runs", std::nullopt},
      {"price", "1299", "Now only 1.299 EUR", std::nullopt},
      {"gtin", "7", "Fits 17 sizes", std::nullopt},
      {"mpn", "12-34", "Code 12-34 or 1234", std::nullopt},
      {"mpn", "12-34", "34 or 1234. Weighs", std::nullopt},
      {"mpn", "1234", "Code 12-34 or 1", std::nullopt},
      {"dimensions", "5 kg", "Weighs 5.0 kg. It", "the value is not contained in the quote"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_proposal(card, kText, c.key, c.value, c.quote), c.refusal) << c.key << " " << c.quote;
}

// A stale value carries no decision that has to be kept, so the same proposal that replaces a
// proposed size passes here too.
TEST(CardProposal, StaleAgentValuesMayBeReplaced) {
  core::Card card = shoe_card();
  for (auto& p : card.properties) {
    if (p.key == "size") p.status = PropertyStatus::stale;
  }
  EXPECT_EQ(check_proposal(card, kText, "size", "17", "Fits 17 sizes"), std::nullopt);
}

// Of the four statuses used, verified and not_checked values are searchable and a not_found one is
// not.
TEST(CardSearch, TitleAndUsableFactsOnly) {
  core::Card card;
  card.title = "Trail Shoe";
  auto add = [&](std::string key, std::string value, PropertyStatus status) {
    auto p = core::new_property(kUrl, std::move(key), std::move(value), "", core::PropertySource::json_ld);
    p.status = status;
    card.properties.push_back(p);
  };
  add("size", "42", PropertyStatus::verified);
  add("color", "Émeraude", PropertyStatus::not_checked);
  add("material", "wool", PropertyStatus::not_found);
  // Accepted, yet expected not to match below, because use_cases is not a fact.
  add("use_cases", "hiking", PropertyStatus::accepted);
  EXPECT_TRUE(card_matches_filter(card, {}));
  EXPECT_TRUE(card_matches_filter(card, {"trail", "42"}));
  // Case is folded beyond ASCII, for the term as well as for the value.
  EXPECT_TRUE(card_matches_filter(card, {"ÉMERAUDE"}));
  EXPECT_FALSE(card_matches_filter(card, {"wool"}));
  EXPECT_FALSE(card_matches_filter(card, {"hiking"}));
  // One failing term is enough to reject the card. The host occurs only in the properties' URL,
  // which is not searched.
  EXPECT_FALSE(card_matches_filter(card, {"trail", "shop.example"}));
  // The same value stops matching once its status is no longer usable.
  card.properties[0].status = PropertyStatus::not_found;
  EXPECT_FALSE(card_matches_filter(card, {"42"}));
}

}  // namespace
}  // namespace quarnel::analysis::cards
