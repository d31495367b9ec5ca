/*
 * Reduces one page record to the places it leads to, filling the caller's list and map together,
 * so that chains can later be followed without reading the pages again.
 */
#include "export/chain_nodes.h"

#include "core/indexability/canonical_reading.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

void chain_node_step(const core::PageRecord& record, ChainSources& sources, ChainNodes& nodes) {
  ChainNode node;
  for (const core::RedirectHop& hop : page_redirect_hops(record)) {
    node.hops.push_back({resolve_url(hop.url, hop.location).value_or(hop.location), hop.status, false});
  }
  node.final_url = node.hops.empty() ? record.url : node.hops.back().target;
  node.status = record.fetch.status;
  if (record.data && record.fetch.status >= 200 && record.fetch.status <= 299) {
    node.is_2xx = true;
    node.meta_refresh = meta_refresh_target(record);
    // The canonical is compared with the URL that answered, which after redirects is not the
    // record's own.
    core::CanonicalReading canonical = core::read_canonical(record.data->canonicals, node.final_url);
    if (canonical.state == core::CanonicalState::elsewhere) node.canonical = std::move(canonical.target);
  }
  if (node.hops.empty() && !node.meta_refresh && !node.canonical) return;
  sources.emplace_back(record.url, shown_status(record));
  // A URL met twice is listed twice in `sources`, but its later node replaces the earlier one.
  nodes.insert_or_assign(record.url, std::move(node));
}

}  // namespace quarnel::exporting
