// The access-log reader's tallies as the crawl file's bot-hit rows: each row
// gets its bot's family from the known-bot table and the robots.txt verdict
// for its URL and bot.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/imports/import_records.h"
#include "service/service_error.h"

namespace quarnel::service {

// The rows in tally order. A tally of a bot the table lacks (ids compare
// exactly) is the internal error "log import: the reader returned the unknown
// bot '{}'", and no row is returned.
ServiceResult<std::vector<BotHit>> classify_bot_hits(std::vector<BotHitTally> tallies,
                                                     const std::optional<std::string>& robots_txt);

}  // namespace quarnel::service
