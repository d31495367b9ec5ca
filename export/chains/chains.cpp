/*
 * Reads all page records once into an in-memory index, then follows chains by looking up one URL
 * after another in it. The store is read again only for the status of a URL where a chain with
 * hops ends, and those answers are cached in the index, which is why the walks take it as
 * non-const. The index keeps a plain pointer to the reader, so the reader has to outlive it.
 * Collected chains are finally laid out as a table whose width depends on the longest one.
 */
#include "export/chains/chains.h"

#include <algorithm>
#include <unordered_set>

#include "export/export_helpers.h"

namespace quarnel::exporting::chains {

std::string_view hop_kind_name(HopKind kind) {
  switch (kind) {
    case HopKind::http_redirect: return "HTTP Redirect";
    case HopKind::meta_refresh: return "Meta Refresh";
    case HopKind::canonical: return "Canonical";
  }
  return "";
}

core::Result<ChainIndex, core::CoreError> build_chain_index(store::CrawlReader& reader) {
  ChainIndex index;
  index.reader = &reader;
  auto walked = reader.all_page_records([&](const core::PageRecord& record) {
    chain_node_step(record, index.starts, index.entries);
    return true;
  });
  if (!walked) return core::fail(std::move(walked).error());
  return index;
}

namespace {

// A missing record and a failed read both give no status, and that result is cached too, so the
// same URL is not looked up twice.
std::optional<std::uint16_t> final_status_of(ChainIndex& index, const std::string& url) {
  if (auto it = index.final_status_cache.find(url); it != index.final_status_cache.end()) return it->second;
  std::optional<std::uint16_t> status;
  if (index.reader) {
    auto read = index.reader->page_record(url);
    if (read && *read) status = shown_status(**read);
  }
  index.final_status_cache.emplace(url, status);
  return status;
}

}  // namespace

Chain walk_chain(ChainIndex& index, const std::string& start_url, std::uint16_t start_status, ChainMode mode) {
  Chain chain;
  chain.start_url = start_url;
  chain.start_status = start_status;
  std::string current = start_url;
  std::unordered_set<std::string> visited{start_url};
  std::unordered_set<std::string> expanded;
  // Appends a hop; false when it leads back onto the path.
  auto step = [&](std::string url, std::uint16_t status, HopKind kind) {
    // The hop is stored before the loop check, so the step that closes a loop is part of the
    // chain: a to b to a gives two hops and ends at a.
    chain.hops.push_back({url, status, kind});
    current = std::move(url);
    if (visited.insert(current).second) return true;
    chain.is_loop = true;
    return false;
  };
  while (!index.entries.empty()) {
    auto found = index.entries.find(current);
    if (found == index.entries.end()) break;
    // Each node is expanded at most once, which bounds the loop by the number of nodes.
    if (!expanded.insert(current).second) break;
    const std::string remembered = current;
    const ChainNode& entry = found->second;
    if (!entry.hops.empty()) {
      // A redirecting URL ends a canonical chain before any of its hops are added, so it stays the
      // final URL.
      if (mode == ChainMode::canonicals) break;
      bool looped = false;
      for (const exporting::ChainHop& hop : entry.hops) {
        if (!step(hop.target, hop.status, HopKind::http_redirect)) {
          looped = true;
          break;
        }
      }
      if (looped) break;
    }
    // Refresh and canonical belong to the page that answered, so they are followed only after its
    // recorded redirects.
    if (entry.is_2xx && current == entry.final_url) {
      const std::string* next = nullptr;
      HopKind kind = HopKind::meta_refresh;
      if (mode != ChainMode::canonicals && entry.meta_refresh) {
        next = &*entry.meta_refresh;
      } else if (mode != ChainMode::redirects && entry.canonical) {
        next = &*entry.canonical;
        kind = HopKind::canonical;
      }
      if (next) {
        if (!step(*next, entry.status, kind)) break;
        continue;
      }
    }
    // If redirects moved the walk, the new URL may have a node of its own and the loop goes on
    // from there. If nothing moved, another round would find the same node.
    if (current == remembered) break;
  }
  chain.final_url = chain.hops.empty() ? chain.start_url : chain.hops.back().url;
  // Without hops the chain ends where it started, so the given status serves and no lookup is
  // needed.
  chain.final_status = chain.hops.empty() ? std::optional<std::uint16_t>(start_status)
                                          : final_status_of(index, chain.final_url);
  return chain;
}

std::vector<Chain> collect_chains(ChainIndex& index, ChainMode mode) {
  // Sorting a copy leaves index.starts in reading order for other callers.
  ChainSources starts = index.starts;
  std::stable_sort(starts.begin(), starts.end());
  std::vector<Chain> chains;
  for (const auto& [url, status] : starts) {
    Chain chain = walk_chain(index, url, status, mode);
    // A start may lead nowhere in this mode, such as a page with only a canonical when redirects
    // are asked for.
    if (!chain.hops.empty()) chains.push_back(std::move(chain));
  }
  return chains;
}

namespace {

Cell chain_type(const Chain& chain) {
  std::vector<HopKind> kinds;
  // Kinds are listed once each, in order of first appearance, as in "Mixed (Canonical, HTTP
  // Redirect)".
  for (const ChainHop& hop : chain.hops) {
    if (std::find(kinds.begin(), kinds.end(), hop.kind) == kinds.end()) kinds.push_back(hop.kind);
  }
  if (kinds.empty()) return Cell();
  if (kinds.size() == 1) return Cell::Text(std::string(hop_kind_name(kinds.front())));
  std::string names;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i) names += ", ";
    names += hop_kind_name(kinds[i]);
  }
  return Cell::Text("Mixed (" + names + ")");
}

Cell optional_status(const std::optional<std::uint16_t>& status) { return status ? Cell::Int(*status) : Cell(); }

}  // namespace

RowTable chain_table(const std::vector<Chain>& chains) {
  std::size_t width = 1;
  for (const Chain& c : chains) width = std::max(width, c.hops.size());
  RowTable table({"URL", "Status Code", "Chain Type", "Redirect hops", "Redirect Loop", "Final URL",
                  "Final Status Code", "Final Status"});
  for (std::size_t k = 1; k <= width; ++k) {
    const std::string n = std::to_string(k);
    table.columns.push_back("Hop " + n + " URL");
    table.columns.push_back("Hop " + n + " Status Code");
    table.columns.push_back("Hop " + n + " Type");
  }
  for (const Chain& c : chains) {
    // The cells follow the order of the eight fixed labels above; a change to one needs the same
    // change in the other.
    Row row{Cell::TextOrEmpty(c.start_url),
            Cell::Int(c.start_status),
            chain_type(c),
            count_cell(c.hops.size()),
            Cell::Bool(c.is_loop),
            Cell::TextOrEmpty(c.final_url),
            optional_status(c.final_status),
            c.final_status ? status_text_cell(*c.final_status) : Cell::Text("Not Crawled")};
    for (std::size_t k = 0; k < width; ++k) {
      if (k >= c.hops.size()) {
        row.insert(row.end(), 3, Cell());
        continue;
      }
      row.push_back(Cell::TextOrEmpty(c.hops[k].url));
      // A hop stores the answer that caused the step, but the column shows what the hop's own URL
      // answered. That is the status of the next hop or, for the last hop, the final status. With
      // x to y (200) and y to z (302), hop 1 shows 302.
      row.push_back(k + 1 < c.hops.size() ? Cell::Int(c.hops[k + 1].status) : optional_status(c.final_status));
      row.push_back(Cell::Text(std::string(hop_kind_name(c.hops[k].kind))));
    }
    table.push(std::move(row));
  }
  return table;
}

}  // namespace quarnel::exporting::chains
