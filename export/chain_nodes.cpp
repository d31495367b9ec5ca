#include "export/chain_nodes.h"

#include "export/export_helpers.h"

namespace quarnel::exporting {

namespace {
std::string_view before_fragment(std::string_view url) { return url.substr(0, url.find('#')); }
}  // namespace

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
    const auto& canonicals = record.data->canonicals;
    if (!canonicals.empty() && !canonicals[0].empty()) {
      auto resolved = resolve_url(node.final_url, canonicals[0]);
      if (resolved && before_fragment(*resolved) != before_fragment(node.final_url)) {
        node.canonical = std::move(resolved);
      }
    }
  }
  if (node.hops.empty() && !node.meta_refresh && !node.canonical) return;
  sources.emplace_back(record.url, shown_status(record));
  nodes.insert_or_assign(record.url, std::move(node));
}

}  // namespace quarnel::exporting
