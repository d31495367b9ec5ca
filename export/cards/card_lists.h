// The two CSV lists every card export writes for the site owner:
// verification.csv (values the page does not confirm, the card's notes on
// its page's data, and the feed fields each product lacks) and content-suggestions.csv (accepted inferences, and
// what recommendation-test answers said was missing). Fields that a
// spreadsheet would read as a formula get an apostrophe in front.
#pragma once

#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/result.h"
#include "export/cards/card_source.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting::cards {

std::string verification_csv(const CardSources& sources);
// Fails only when the crawl's test runs cannot be read.
core::Result<std::string, core::CoreError> content_suggestions_csv(const CardSources& sources,
                                                                   store::CrawlReader& reader);

// The formula guard, then quoted (inner quotes doubled) when it holds a
// quote, a comma, a line feed or a carriage return.
std::string csv_field(std::string_view text);
// "'" before a text starting with "=", "+", "@", a tab, a carriage return,
// or a "-" unless the whole text is a plain number: "-5" and "-.5" stay,
// "-2+3+cmd|' /C calc'!A0" does not (the rule of every CSV export).
std::string guard_spreadsheet_formula(std::string_view text);

}  // namespace quarnel::exporting::cards
