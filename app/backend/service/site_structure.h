// The visualisations' shapes built from the service's flat lists: the
// folder tree, the labelled response-time bars and the folder graph, with
// the two label texts they use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/structure_records.h"
#include "service/crawls/crawl_records.h"

namespace quarnel::app {

// The part of a URL a graph shows: "/" and what follows the first "/" after
// the scheme's "://" (cut at a second "://"); "/" when there is none.
std::string path_label(std::string_view url);

// Milliseconds below 1000 as the number; from 1000 on as seconds with "s",
// with one decimal unless whole.
std::string duration_label(std::uint64_t millis);

// The folders as a tree: each under the nearest folder before it with a
// smaller depth; every list keeps the service's order.
std::vector<DirectoryNode> build_directory_tree(const std::vector<service::DirectoryNode>& folders);

std::vector<HistogramBar> label_time_buckets(const std::vector<service::TimeBucket>& buckets);

// At most `limit` folders, breadth first, each linked to the nearest shown
// folder above it.
GraphData build_directory_graph(const std::vector<service::DirectoryNode>& folders, std::uint64_t limit);

// The pages as nodes, in order; the outlink targets of each node (by its
// position, in any order of nodes) as edges between shown pages, without
// loops and without repeated edges.
struct GraphPage {
  std::string url;
  std::optional<std::uint32_t> depth = 0;
  // None while the analysis has not counted it: the node has no weight.
  std::optional<std::uint32_t> inlinks = 0;
  std::uint16_t status = 0;
};
GraphData build_link_graph(const std::vector<GraphPage>& pages,
                           const std::vector<std::pair<std::uint32_t, std::vector<std::string>>>& outlinks);

}  // namespace quarnel::app
