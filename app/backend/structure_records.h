// The site's structure as the visualisations show it: the folder tree, the
// response-time chart and the two force graphs (pages and links, folders).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::app {

struct DirectoryNode {
  std::string name;  // the folder's path with one trailing "/"
  std::vector<DirectoryNode> children;
  std::uint64_t pages = 0;  // the crawled URLs in it and below, pages or not
  friend bool operator==(const DirectoryNode&, const DirectoryNode&) = default;
};

struct HistogramBar {
  std::string label;
  std::uint64_t count = 0;
  friend bool operator==(const HistogramBar&, const HistogramBar&) = default;
};

struct GraphNode {
  std::uint32_t id = 0;  // its position in GraphData::nodes
  std::optional<std::uint32_t> depth = 0;  // none: a page no link from the start reaches
  float size = 0;
  std::uint16_t status = 0;
  friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct GraphData {
  std::vector<GraphNode> nodes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // from, to
  std::vector<std::string> labels;                             // of node i at i
  // The pages' inlinks are not counted yet (the crawl's analysis has not
  // run): the nodes are neither ranked nor sized by them.
  bool weights_pending = false;
  friend bool operator==(const GraphData&, const GraphData&) = default;
};

}  // namespace quarnel::app
