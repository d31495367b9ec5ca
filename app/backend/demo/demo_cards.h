// The demo's product and page cards (three samples rebuilt on every
// request), the page figures its cards table adds to them, the two
// scenarios it starts with and its two canned test runs.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/cards/card.h"
#include "core/cards/feed_readiness.h"
#include "store/card_scenarios.h"
#include "store/query_support.h"

namespace quarnel::app::demo {

std::vector<core::Card> demo_sample_cards(store::DateTime built_at);
// The rank, priority, bot hits and stored-HTML flag of sample card i.
core::CardBuildSignals demo_card_figures(std::size_t card);
// Accepted or rejected, whatever the property's status was.
void apply_card_decisions(core::Card& card, const std::map<std::pair<std::string, std::string>, bool>& decisions);

std::vector<store::Scenario> demo_scenarios(store::DateTime updated_at);
std::vector<store::TestRun> demo_test_runs(store::DateTime now);

}  // namespace quarnel::app::demo
