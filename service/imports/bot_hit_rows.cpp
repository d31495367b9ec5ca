/*
 * Moves each tally into a row in a single pass, with one robots.txt test built up front and used
 * for the whole list; a bot missing from the table stops the pass at once.
 */
#include "service/imports/bot_hit_rows.h"

#include "analysis/logs/known_bots.h"
#include "analysis/site/geo_site.h"

namespace quarnel::service {

ServiceResult<std::vector<BotHit>> classify_bot_hits(std::vector<BotHitTally> tallies,
                                                     const std::optional<std::string>& robots_txt) {
  std::vector<BotHit> rows;
  rows.reserve(tallies.size());
  analysis::BotRobotsTest robots(robots_txt);
  for (BotHitTally& tally : tallies) {
    const analysis::KnownBot* bot = analysis::find_known_bot(tally.bot_id);
    if (bot == nullptr) {
      return core::fail(ServiceError::internal("log import: the reader returned the unknown bot '" + tally.bot_id + "'"));
    }
    BotHit hit;
    // The verdict must be taken before the next two lines move the URL and the bot id out of the
    // tally.
    hit.robots_blocked = robots.blocked(tally.bot_id, tally.url);
    hit.url = std::move(tally.url);
    hit.bot_id = std::move(tally.bot_id);
    hit.family = bot->family;
    hit.hits = tally.hits;
    hit.first = tally.first;
    hit.last = tally.last;
    hit.s2xx = tally.s2xx;
    hit.s3xx = tally.s3xx;
    hit.s4xx = tally.s4xx;
    hit.s5xx = tally.s5xx;
    hit.bytes = tally.bytes;
    rows.push_back(std::move(hit));
  }
  return rows;
}

}  // namespace quarnel::service
