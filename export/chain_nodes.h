// One URL's step in the redirect and canonical chains of the chain reports:
// where its redirect hops lead, and for a 2xx page its meta refresh target and
// a canonical that points elsewhere. URLs that lead nowhere get no node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/records/page_record.h"

namespace quarnel::exporting {

struct ChainHop {
  std::string target;  // the location resolved against the hop's URL, or as sent
  std::uint16_t status = 0;
  bool flag = false;  // always false here; the chain walk sets its own marks
  friend bool operator==(const ChainHop&, const ChainHop&) = default;
};

struct ChainNode {
  std::vector<ChainHop> hops;
  std::string final_url;
  std::optional<std::string> meta_refresh;
  std::optional<std::string> canonical;
  std::uint16_t status = 0;
  bool is_2xx = false;
  friend bool operator==(const ChainNode&, const ChainNode&) = default;
};

// (URL, shown status code) of every URL that got a node, in record order.
using ChainSources = std::vector<std::pair<std::string, std::uint16_t>>;
using ChainNodes = std::unordered_map<std::string, ChainNode>;

void chain_node_step(const core::PageRecord& record, ChainSources& sources, ChainNodes& nodes);

}  // namespace quarnel::exporting
