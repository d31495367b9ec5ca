// Redirect and canonical chains rebuilt from a stored crawl: the HTTP
// redirects the fetcher recorded, meta refresh targets and canonical links,
// followed hop by hop from every URL that leads somewhere, with loops
// detected and the crawl's answer for the URL where each chain ends.
// Nothing is fetched again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"
#include "export/chain_nodes.h"
#include "export/reports/report_table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting::chains {

enum class HopKind : std::uint8_t { http_redirect, meta_refresh, canonical };

// "HTTP Redirect", "Meta Refresh", "Canonical".
std::string_view hop_kind_name(HopKind kind);

struct ChainHop {
  std::string url;
  std::uint16_t status = 0;  // the answer that caused the step
  HopKind kind = HopKind::http_redirect;
  friend bool operator==(const ChainHop&, const ChainHop&) = default;
};

// redirects: HTTP redirects and meta refreshes; canonicals: canonical links
// only (a redirecting URL ends the chain); all: every kind, a refresh taken
// before a canonical of the same page.
enum class ChainMode : std::uint8_t { redirects, canonicals, all };

struct Chain {
  std::string start_url;
  std::uint16_t start_status = 0;
  std::vector<ChainHop> hops;
  std::string final_url;
  std::optional<std::uint16_t> final_status;  // none: the crawl has no record of the final URL
  bool is_loop = false;
};

// Built once per report or export run; only its final-status cache changes
// afterwards, so walks of one run share it from one thread.
struct ChainIndex {
  ChainSources starts;  // (URL, start status) in the order the pages were read
  ChainNodes entries;
  store::CrawlReader* reader = nullptr;
  std::unordered_map<std::string, std::optional<std::uint16_t>> final_status_cache;
};

// Errors: the page walk's.
core::Result<ChainIndex, core::CoreError> build_chain_index(store::CrawlReader& reader);

Chain walk_chain(ChainIndex& index, const std::string& start_url, std::uint16_t start_status, ChainMode mode);

// The chains with at least one hop, one per start URL, in URL order.
std::vector<Chain> collect_chains(ChainIndex& index, ChainMode mode);

// Eight fixed columns, then "Hop {k} URL", "Hop {k} Status Code",
// "Hop {k} Type" up to the longest chain (at least one hop's worth).
RowTable chain_table(const std::vector<Chain>& chains);

}  // namespace quarnel::exporting::chains
