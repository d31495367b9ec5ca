/*
 * Makes the sample cards, scenarios and test runs from literals, stamped with the time the caller
 * passes in. Callers first get the cards, then lay the user's decisions over them with
 * apply_card_decisions, and look up each card's figures by its position in the list. Scenarios
 * point to cards by URL and test runs point to a scenario by id, so these texts have to stay equal
 * across the functions. No state is kept between calls.
 */
#include "app/backend/demo/demo_cards.h"

#include <chrono>

#include "app/backend/demo/demo_site.h"

namespace quarnel::app::demo {
namespace {

using core::PropertyStatus;

// Built during static initialization, so the functions below must not be called from another
// file's static initializers, which may run earlier.
const std::string kShop(kShopOrigin);

core::CardProperty demo_card_property(const std::string& url, std::string key, std::string value,
                                      std::string evidence, PropertyStatus status) {
  core::CardProperty p;
  p.url = url;
  // Read the class before key is moved from on the next line; afterwards the lookup would see an
  // unspecified string. A key without a class counts as a fact.
  p.property_class = core::card_field_class(key).value_or(core::PropertyClass::fact);
  p.key = std::move(key);
  p.value = std::move(value);
  p.evidence = std::move(evidence);
  p.status = status;
  // The status alone picks the source: a proposed property comes from an agent and names its
  // proposer, and any other status is put down to JSON-LD.
  if (status == PropertyStatus::proposed) {
    p.source = core::PropertySource::agent;
    p.proposed_by = "Claude";
  } else {
    p.source = core::PropertySource::json_ld;
  }
  return p;
}

// Leaves properties and notes empty for the caller to fill.
core::Card card(std::string url, core::CardKind kind, std::string title, store::DateTime built_at) {
  core::Card c;
  c.url = std::move(url);
  c.kind = kind;
  c.title = std::move(title);
  c.lang = "en";
  c.built_at = built_at;
  return c;
}

}  // namespace

// The order is part of the contract: demo_card_figures() knows the cards as 0 shoe, 1 jacket and 2
// guide, so a card inserted in front would shift the figures.
std::vector<core::Card> demo_sample_cards(store::DateTime built_at) {
  using S = PropertyStatus;
  std::vector<core::Card> cards;

  core::Card shoe = card(kShop + "/products/aria-2", core::CardKind::product, "Aria 2 trail shoe", built_at);
  // Refers into shoe, so it may be used only until shoe is moved into the list below.
  const std::string& a = shoe.url;
  shoe.properties = {
      demo_card_property(a, "title", "Aria 2 trail shoe", "json_ld[0] Product.name", S::verified),
      demo_card_property(a, "description", "Light trail shoe for wet paths.", "json_ld[0] Product.description",
                         S::verified),
      demo_card_property(a, "image", kShop + "/img/aria-2.jpg", "json_ld[0] Product.image", S::verified),
      demo_card_property(a, "brand", "Northwind", "json_ld[0] Product.brand.name", S::verified),
      demo_card_property(a, "price", "129.00 EUR", "json_ld[0] Product.offers[0].price", S::verified),
      demo_card_property(a, "availability", "in_stock", "json_ld[0] Product.offers[0].availability", S::verified),
      demo_card_property(a, "sku", "NW-AR2-42", "json_ld[0] Product.sku", S::not_checked),
      demo_card_property(a, "material", "Recycled mesh", "The upper is a recycled mesh that dries fast.",
                         S::not_checked),
  };
  cards.push_back(std::move(shoe));

  core::Card jacket = card(kShop + "/products/ridge-jacket", core::CardKind::product, "Ridge jacket", built_at);
  // Explains the jacket's price property below, the one with status not_found. The jacket also
  // carries the two proposed properties, which give the user something to accept or reject.
  jacket.notes = {"The page declares a price the content text does not show."};
  const std::string& b = jacket.url;
  jacket.properties = {
      demo_card_property(b, "title", "Ridge jacket", "json_ld[0] Product.name", S::verified),
      demo_card_property(b, "description", "Waterproof shell for cold days.", "json_ld[0] Product.description",
                         S::verified),
      demo_card_property(b, "image", kShop + "/img/ridge.jpg", "json_ld[0] Product.image", S::verified),
      demo_card_property(b, "availability", "in_stock", "json_ld[0] Product.offers[0].availability", S::verified),
      demo_card_property(b, "price", "189.00 EUR", "json_ld[0] Product.offers[0].price", S::not_found),
      demo_card_property(b, "material", "3-layer membrane",
                         "Three-layer membrane with taped seams, made for driving rain.", S::proposed),
      demo_card_property(b, "suited_for", "Cold, wet days", "Waterproof shell for cold days.", S::proposed),
  };
  cards.push_back(std::move(jacket));

  core::Card guide =
      card(kShop + "/guides/trail-shoes", core::CardKind::page, "How to choose trail shoes", built_at);
  const std::string& c = guide.url;
  guide.properties = {
      demo_card_property(c, "title", "How to choose trail shoes", "<h1>How to choose trail shoes</h1>", S::verified),
      demo_card_property(c, "description", "Grip, drop and fit, explained.", "meta description", S::verified),
  };
  cards.push_back(std::move(guide));
  return cards;
}

// Card 2 and any higher index take the default branch. It is the one branch whose stored-HTML flag
// is false, which matches the fixed without_html count of 1 in list_cards().
core::CardBuildSignals demo_card_figures(std::size_t card) {
  switch (card) {
    case 0: return {0.94, 1.0, 18, true};
    case 1: return {0.71, 2.0, 4, true};
    default: return {0.52, 3.0, 0, false};
  }
}

// Matches on the pair of URL and key. A property without a decision keeps its status, and a
// decision that fits no property has no effect. Only the status changes: the jacket's material,
// once accepted, still has the agent as its source.
void apply_card_decisions(core::Card& card, const std::map<std::pair<std::string, std::string>, bool>& decisions) {
  for (core::CardProperty& p : card.properties) {
    const auto it = decisions.find({p.url, p.key});
    if (it != decisions.end()) p.status = it->second ? PropertyStatus::accepted : PropertyStatus::rejected;
  }
}

std::vector<store::Scenario> demo_scenarios(store::DateTime updated_at) {
  store::Scenario trail;
  // demo_test_runs() repeats this id and the name below in its answers.
  trail.id = "s-trail";
  trail.name = "Trail running on wet paths";
  trail.need = "I run on wet trails, my feet are wide and I spend up to 150 EUR.";
  trail.expected = {kShop + "/products/aria-2"};
  trail.scope = "/products/";
  trail.draft = false;
  trail.updated_at = updated_at;
  store::Scenario winter;
  winter.id = "s-winter";
  winter.name = "Winter jacket for commuting";
  // The two escapes are the UTF-8 bytes of the degree sign. The literal is split before C because
  // a hex escape takes in every hex digit that follows, and C is one.
  winter.need = "A waterproof jacket for -5 \xC2\xB0" "C, worn on a bike every morning, under 200 EUR.";
  winter.expected = {kShop + "/products/ridge-jacket"};
  winter.scope = "/products/";
  winter.draft = true;
  winter.updated_at = updated_at;
  return {trail, winter};
}

std::vector<store::TestRun> demo_test_runs(store::DateTime now) {
  // Wraps one answer to the trail scenario in a run. Outcome and grounded share are passed in, not
  // computed from the reasons.
  auto run = [&](std::string id, std::string label, store::DateTime started, std::vector<core::Reason> reasons,
                 std::vector<std::string> missing, store::Outcome outcome, double grounded) {
    store::TestRun r;
    r.id = std::move(id);
    r.label = std::move(label);
    r.started_at = started;
    store::RunAnswer answer;
    answer.scenario_id = "s-trail";
    answer.scenario_name = "Trail running on wet paths";
    // The id is held both on the run's answer and on the nested answer, and the two have to agree.
    answer.answer.scenario_id = "s-trail";
    answer.answer.ranking = {core::Recommendation{kShop + "/products/aria-2", std::move(reasons)}};
    answer.answer.missing = std::move(missing);
    answer.scored.outcome = outcome;
    answer.scored.grounded = grounded;
    r.answers.push_back(std::move(answer));
    return r;
  };
  // The second text is the shoe card's description word for word, so this reason is backed by the
  // card in both runs.
  const core::Reason wet{"The shoe is built for wet trails.", "Light trail shoe for wet paths."};
  // The baseline quotes 159.00 EUR while the card says 129.00 EUR, so one of its two reasons
  // holds, hence 0.5. The later run quotes the card's price, both reasons hold, and the share is
  // 1.0.
  return {run("run-baseline", "Baseline", now - std::chrono::hours(48),
              {wet, {"It costs less than 150 EUR.", "The Aria 2 retails at 159.00 EUR."}},
              {"Weight in grams", "Waterproof rating"}, store::Outcome::partial, 0.5),
          run("run-after-fixes", "After the fixes", now,
              {wet, {"It costs 129.00 EUR, under the 150 EUR budget.", "129.00 EUR"}}, {"Weight in grams"},
              store::Outcome::passed, 1.0)};
}

}  // namespace quarnel::app::demo
