// An agent's proposed card values: checked against the card as stored
// before the call, and the passing ones written together in one transaction.
#include "service/runtime/blocking.h"
#include "service/cards/card_rules.h"
#include "service/imports/tool_bodies.h"
#include "service/service.h"

namespace quarnel::service {

Awaitable<ServiceResult<std::vector<ProposalOutcome>>> Service::propose_card_properties(
    std::string crawl_id, std::string url, std::vector<ProposedProperty> proposals,
    std::optional<std::string> proposed_by) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto record = [crawl = std::move(*crawl), url = std::move(url), proposals = std::move(proposals),
                 proposed_by = std::move(proposed_by),
                 now = clock().now()]() -> ServiceResult<std::vector<ProposalOutcome>> {
    auto key = crawl->url_key(url);
    if (!key) return core::fail(std::move(key).error());
    return record_card_proposals(*crawl, *key, proposals, proposed_by, CardRules{}, now);
  };
  co_return co_await on_blocking_pool(blocking(), std::move(record));
}

}  // namespace quarnel::service
