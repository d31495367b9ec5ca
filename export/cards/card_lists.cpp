/*
 * Builds both lists as one string each, a row per thing to fix or consider. Texts from pages and
 * test answers go through csv_field, while property keys are written as they are. The verification
 * list needs the cards alone; the suggestions also read the crawl's test runs, and only that step
 * can fail.
 */
#include "export/cards/card_lists.h"

#include <set>
#include <utility>

#include "core/cards/feed_readiness.h"
#include "export/cell_text.h"

namespace quarnel::exporting::cards {

std::string guard_spreadsheet_formula(std::string_view text) {
  if (needs_formula_guard(text)) return "'" + std::string(text);
  return std::string(text);
}

std::string csv_field(std::string_view text) {
  // The guard runs on the bare text, before a quote can hide its first character: "=a,b" becomes
  // "'=a,b" and is then quoted for its comma.
  std::string guarded = guard_spreadsheet_formula(text);
  if (guarded.find_first_of("\",\n\r") == std::string::npos) return guarded;
  std::string out = "\"";
  for (char c : guarded) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string verification_csv(const CardSources& sources) {
  std::string out = "URL,Property,Status,Feed,Evidence\n";
  for (const CardSource& source : sources) {
    const core::Card& card = source.card;
    for (const core::CardProperty& p : card.properties) {
      if (p.status != core::PropertyStatus::not_found) continue;
      out += csv_field(card.url) + "," + p.key + ",not_found,," + csv_field(p.evidence) + "\n";
    }
    // The notes say what the page's data gets wrong (a price that is no
    // schema.org number): the same list of things to fix first.
    for (const std::string& note : card.notes) {
      out += csv_field(card.url) + "," + std::string(core::note_key(note)) + ",note,," +
             csv_field(core::note_text(note)) + "\n";
    }
    if (card.kind != core::CardKind::product) continue;
    // Both feeds get the same list. A price that is not found can therefore give three rows: one
    // as not_found and one as missing for each feed.
    const auto missing = core::missing_feed_fields(card);
    for (const char* feed : {"OpenAI", "Merchant Center"}) {
      for (const std::string& key : missing) out += csv_field(card.url) + "," + key + ",missing," + feed + ",\n";
    }
  }
  return out;
}

core::Result<std::string, core::CoreError> content_suggestions_csv(const CardSources& sources,
                                                                   store::CrawlReader& reader) {
  std::string out = "URL,Key,Text,Quote,Origin\n";
  for (const CardSource& source : sources) {
    for (const core::CardProperty& p : source.card.properties) {
      if (p.property_class != core::PropertyClass::inference || p.status != core::PropertyStatus::accepted) continue;
      out += csv_field(source.card.url) + "," + p.key + "," + csv_field(p.value) + "," + csv_field(p.evidence) +
             ",agent\n";
    }
  }
  auto runs = reader.runs();
  if (!runs) return core::fail(std::move(runs).error());
  // Shared by all runs, so an item that a scenario reports in several runs is listed once, where
  // it is first met.
  std::set<std::pair<std::string, std::string>> seen;
  for (const store::TestRun& run : *runs) {
    for (const store::RunAnswer& answer : run.answers) {
      for (const std::string& item : answer.answer.missing) {
        if (!seen.emplace(answer.scenario_name, item).second) continue;
        // The URL cell stays empty because the answer belongs to a scenario, not to a page.
        out += ",missing_information," + csv_field(answer.scenario_name + ": " + item) + ",,test\n";
      }
    }
  }
  return out;
}

}  // namespace quarnel::exporting::cards
