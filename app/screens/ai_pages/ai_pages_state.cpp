/*
 * Turns the user's choices and the answers of loads into changes of one AiPagesState. A load has
 * two halves: a begin function raises the loading flag and hands out a generation or a URL, and
 * the matching apply function takes the answer or drops it when it is out of date. load_card_list
 * runs between the halves and sees only the backend and a copied query, never the state. The
 * section functions and apply_card_list start nothing themselves; they report which load the
 * caller has to start next.
 */
#include "app/screens/ai_pages/ai_pages_state.h"

#include <algorithm>
#include <limits>

#include "app/shot/screenshot_script.h"

namespace quarnel::app::ai_pages {

Reload select_tab(AiPagesState& state, std::size_t index) {
  state.tab = index == 0 ? 0 : 1;
  // The tests are read every time their tab is chosen; the cards only on demand.
  return Reload{false, state.tab == 1};
}

Reload select_section(AiPagesState& state, std::size_t index) {
  if (state.tab == 1) {
    // Clamped before the cast to a byte; an index of 256 would otherwise wrap to 0.
    state.tests_view = static_cast<std::uint8_t>(std::min<std::size_t>(index, 2));
    return {};
  }
  state.card_filter = static_cast<std::uint8_t>(std::min<std::size_t>(index, 5));
  return Reload{true, false};
}

Reload next_section(AiPagesState& state) {
  if (state.tab == 1) {
    state.tests_view = static_cast<std::uint8_t>((state.tests_view + 1) % 3);
    return {};
  }
  // The cycle runs over the six shown filters; 6 counts as "All".
  if (state.card_filter >= 1 && state.card_filter <= 4) state.card_filter += 1;
  else if (state.card_filter == 5) state.card_filter = 0;
  else state.card_filter = 1;
  return Reload{true, false};
}

Reload previous_section(AiPagesState& state) {
  if (state.tab == 1) {
    // Adding 2 modulo 3 steps back by one without going below zero: 0 becomes 2, 2 becomes 1, 1
    // becomes 0.
    state.tests_view = static_cast<std::uint8_t>((state.tests_view + 2) % 3);
    return {};
  }
  // 1 steps down to 0, while 0 and 6 both wrap to 5.
  if (state.card_filter >= 1 && state.card_filter <= 5) state.card_filter -= 1;
  else state.card_filter = 5;
  return Reload{true, false};
}

std::size_t chosen_filter_tab(const AiPagesState& state) {
  return state.card_filter >= 1 && state.card_filter <= 5 ? state.card_filter : 0;
}

store::CardQuery card_list_query(const AiPagesState& state) {
  store::CardQuery query;
  query.text = state.search_text;
  query.offset = 0;
  query.limit = kFirstPageRows;
  query.descending = state.sort_descending;
  query.kind = std::nullopt;
  query.filter = static_cast<store::CardFilter>(std::min<std::uint8_t>(state.card_filter, 6));
  query.sort = static_cast<store::CardSort>(std::min<std::uint8_t>(state.sort_key, 9));
  return query;
}

// Offset, limit and kind are left out, so a change in them would not move the selection.
CardListKey card_list_key(const store::CardQuery& query) {
  return CardListKey{query.descending, static_cast<std::uint8_t>(query.filter), static_cast<std::uint8_t>(query.sort),
                     query.text};
}

CardListAnswer load_card_list(Backend& backend, const store::CardQuery& query, std::uint64_t generation) {
  CardListAnswer answer;
  answer.generation = generation;
  // The query travels with its answer, so apply_card_list compares what was asked and not what the
  // state holds by then.
  answer.query = query;
  answer.list = backend.list_cards(query);
  if (!answer.list) return answer;
  for (std::size_t filter = 0; filter < kShownFilters; ++filter) {
    // The copy keeps the search text, so the counts follow the search. One row is enough because
    // only the page's total is read.
    store::CardQuery count = query;
    count.offset = 0;
    count.limit = 1;
    count.descending = false;
    count.filter = static_cast<store::CardFilter>(filter);
    count.sort = store::CardSort::kind;
    const auto page = backend.list_cards(count);
    answer.counts[filter] = page ? page->total : 0;
  }
  return answer;
}

std::uint64_t begin_card_list_load(AiPagesState& state) {
  state.cards_loading = true;
  // Incremented before it is returned: the first load gets 1, and any load still running becomes
  // out of date.
  return ++state.load_generation;
}

CardListApplied apply_card_list(AiPagesState& state, CardListAnswer answer) {
  CardListApplied out;
  // Leaves before any field is touched, so the loading flag stays up for the newer load.
  if (answer.generation != state.load_generation) return out;
  out.applied = true;
  state.cards_loading = false;
  state.filter_counts = answer.counts;
  const CardListKey key = card_list_key(answer.query);
  // The first answer of all counts as a changed query.
  const bool query_changed = !state.last_query || *state.last_query != key;
  state.last_query = key;
  if (answer.list) {
    state.cards_loaded = true;
    state.card_error.reset();
    state.matching_total = answer.list->total;
    state.without_html = answer.list->without_html;
    out.rows = std::move(answer.list->rows);
  } else {
    state.cards_loaded = false;
    state.card_error = std::move(answer.list.error());
    state.matching_total = 0;
  }
  // After a failure both sides are 0, so this holds and the old selection is given up below.
  const bool all_delivered = out.rows.size() == state.matching_total;
  const bool selected_delivered =
      state.selected_card && std::any_of(out.rows.begin(), out.rows.end(),
                                         [&](const core::CardRow& row) { return row.url == *state.selected_card; });
  // With 2 rows of 500 a selection missing from the rows is kept, since it may be further down;
  // with 2 of 2 it is gone and the first card takes over.
  const bool repair = query_changed || !state.selected_card || (all_delivered && !selected_delivered);
  if (repair) {
    state.selected_card = out.rows.empty() ? std::nullopt : std::optional<std::string>(out.rows.front().url);
    state.card_detail.reset();
    out.reset_view = true;
    out.load_detail = true;
  } else if (out.rows.empty()) {
    // Reached only when no rows came although the total is above zero; a total of zero has already
    // gone through the repair.
    state.selected_card.reset();
    state.card_detail.reset();
    out.load_detail = true;
  } else if (!state.card_detail && !state.card_detail_loading) {
    // The selection was kept, but its detail is neither shown nor on its way.
    out.load_detail = true;
  }
  return out;
}

std::optional<std::string> begin_card_detail_load(AiPagesState& state) {
  if (!state.selected_card) {
    state.card_detail.reset();
    state.card_detail_loading = false;
    return std::nullopt;
  }
  state.card_detail_loading = true;
  return state.selected_card;
}

bool apply_card_detail(AiPagesState& state, const std::string& requested, Failable<core::Card> answer) {
  // The newer request owns the loading flag.
  if (!state.selected_card || *state.selected_card != requested) return false;
  if (answer) state.card_detail = std::move(*answer);
  else state.card_detail.reset();
  state.card_detail_loading = false;
  return true;
}

bool select_card(AiPagesState& state, const std::string& url) {
  if (state.selected_card == url) return false;
  state.selected_card = url;
  // Cleared at once, so the old card's detail is never held under the new URL.
  state.card_detail.reset();
  return true;
}

// The pointers refer into the card and last only while its property list is unchanged.
std::vector<const core::CardProperty*> proposals(const std::optional<core::Card>& card) {
  std::vector<const core::CardProperty*> out;
  if (!card) return out;
  for (const core::CardProperty& property : card->properties) {
    if (property.status == core::PropertyStatus::proposed) out.push_back(&property);
  }
  return out;
}

void apply_tests(AiPagesState& state, Failable<std::vector<store::Scenario>> scenarios,
                 Failable<std::vector<store::TestRun>> runs) {
  state.scenarios = scenarios ? std::move(*scenarios) : std::vector<store::Scenario>{};
  std::vector<store::TestRun> sorted = runs ? std::move(*runs) : std::vector<store::TestRun>{};
  std::stable_sort(sorted.begin(), sorted.end(), [](const store::TestRun& a, const store::TestRun& b) {
    // Two undated runs compare as equal, which keeps their order and gives the sort a valid
    // ordering.
    if (!a.started_at || !b.started_at) return !a.started_at && b.started_at;
    return *a.started_at < *b.started_at;
  });
  state.runs = std::move(sorted);
  // Looked up in the new list, so this has to follow the replacement of the scenarios.
  if (!find_scenario(state, state.selected_scenario)) {
    state.selected_scenario =
        state.scenarios.empty() ? std::nullopt : std::optional<std::string>(state.scenarios.front().id);
  }
  if (state.compare_to >= state.runs.size()) state.compare_to = state.runs.empty() ? 0 : state.runs.size() - 1;
}

std::optional<std::size_t> shown_run(const AiPagesState& state) {
  if (state.runs.empty()) return std::nullopt;
  const std::size_t last = state.runs.size() - 1;
  // A position past the end shows the last run; the stored choice itself is not changed.
  return state.selected_run ? std::min(*state.selected_run, last) : last;
}

const store::Scenario* find_scenario(const AiPagesState& state, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const store::Scenario& scenario : state.scenarios) {
    if (scenario.id == *id) return &scenario;
  }
  return nullptr;
}

std::optional<store::Scenario> scenario_to_activate(const AiPagesState& state) {
  if (const store::Scenario* selected = find_scenario(state, state.selected_scenario); selected && selected->draft) {
    return *selected;
  }
  for (const store::Scenario& scenario : state.scenarios) {
    if (scenario.draft) return scenario;
  }
  return std::nullopt;
}

store::Scenario activated(const store::Scenario& scenario) {
  // Works on a copy, so the scenario in the state stays a draft until a load replaces it.
  store::Scenario input = scenario;
  input.draft = false;
  input.updated_at.reset();
  return input;
}

StagingCommand parse_staging_command(std::string_view text) {
  StagingCommand command;
  const std::size_t colon = text.find(':');
  // Without a colon the count is npos and the whole text becomes the name. Only the first colon
  // splits: "a:b:c" gives "a" and "b:c".
  command.name = std::string(text.substr(0, colon));
  if (colon != std::string_view::npos) command.argument = std::string(text.substr(colon + 1));
  command.number = shot::parse_unsigned(command.argument).value_or(0);
  return command;
}

}  // namespace quarnel::app::ai_pages
