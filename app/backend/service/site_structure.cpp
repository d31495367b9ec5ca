/*
 * Turns the service's flat lists into the shapes the visualisations draw: a nested folder tree,
 * labelled response-time bars and two graphs of nodes and edges. Both folder builders read a list
 * in which each folder precedes those inside it, and find a folder's parent with a stack of the
 * folders still open around it. In the graphs a node's id is its position in the node list, so
 * labels and edges depend on nodes being appended in step. The functions keep no state between
 * calls.
 */
#include "app/backend/service/site_structure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/ui/number_format.h"
#include "core/url/iri_form.h"

namespace quarnel::app {
namespace {

// Strips every trailing slash before adding one back, so "/a" and "/a//" both give "/a/", and "/"
// is emptied and becomes "/" again.
std::string folder_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path) + "/";
}

}  // namespace

std::string path_label(std::string_view url) {
  // Folders read as a person reads the address.
  const std::string shown = core::iri_form(url);
  // From here the view points into the local string, so the result has to be a copy and not a
  // view.
  url = shown;
  std::string_view piece = url;
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    piece = url.substr(scheme + 3);
    if (const auto second = piece.find("://"); second != std::string_view::npos) piece = piece.substr(0, second);
  }
  const auto slash = piece.find('/');
  if (slash == std::string_view::npos) return "/";
  return "/" + std::string(piece.substr(slash + 1));
}

std::string duration_label(std::uint64_t millis) {
  // No unit is added here: 999 gives "999" and 0 gives "0", while 1000 gives "1s" and 1500 gives
  // "1.5s".
  if (millis < 1000) return std::to_string(millis);
  if (millis % 1000 == 0) return std::to_string(millis / 1000) + "s";
  return ui::format_decimal_places(static_cast<double>(millis) / 1000.0, 1) + "s";
}

std::vector<DirectoryNode> build_directory_tree(const std::vector<service::DirectoryNode>& folders) {
  const std::size_t n = folders.size();
  std::vector<std::optional<std::size_t>> parent(n);
  std::vector<DirectoryNode> nodes(n);
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;
  // Depths on the stack grow strictly from bottom to top. Entries as deep as this folder or deeper
  // are closed first, so the top is its parent, even across a gap such as depth 3 under depth 1.
  for (std::size_t i = 0; i < n; ++i) {
    while (!stack.empty() && stack.back().first >= folders[i].depth) stack.pop_back();
    if (!stack.empty()) parent[i] = stack.back().second;
    // The service names a folder by its URL; the tree shows its path and
    // counts every crawled URL in it, so a folder of images is one too.
    nodes[i] = {folder_name(path_label(folders[i].path)), {}, folders[i].urls};
    stack.emplace_back(folders[i].depth, i);
  }
  // Children come after their folder, so walking backwards hands each node
  // over complete; the lists are then put back into the service's order.
  std::vector<DirectoryNode> roots;
  for (std::size_t i = n; i-- > 0;) {
    if (parent[i]) {
      // Every child has a higher index than its parent, so node i already holds all its children
      // when it is moved away.
      nodes[*parent[i]].children.push_back(std::move(nodes[i]));
    } else {
      roots.push_back(std::move(nodes[i]));
    }
  }
  // An explicit stack instead of recursion. Each list is reversed before pointers to its elements
  // are taken, and no list changes size during the walk, so the pointers stay valid.
  std::vector<DirectoryNode*> pending;
  for (DirectoryNode& root : roots) pending.push_back(&root);
  while (!pending.empty()) {
    DirectoryNode* node = pending.back();
    pending.pop_back();
    std::reverse(node->children.begin(), node->children.end());
    for (DirectoryNode& child : node->children) pending.push_back(&child);
  }
  std::reverse(roots.begin(), roots.end());
  return roots;
}

std::vector<HistogramBar> label_time_buckets(const std::vector<service::TimeBucket>& buckets) {
  std::vector<HistogramBar> bars;
  bars.reserve(buckets.size());
  for (const service::TimeBucket& bucket : buckets) {
    std::string label;
    // The open-ended bucket is tested first, since it has no upper bound to print. The bounds 0 to
    // 100 give "<100", 100 to 250 gives "250", and 3000 upwards gives ">3s".
    if (!bucket.upper) {
      label = ">" + duration_label(bucket.lower);
    } else if (bucket.lower == 0) {
      label = "<" + duration_label(*bucket.upper);
    } else {
      label = duration_label(*bucket.upper);
    }
    bars.push_back({std::move(label), bucket.count});
  }
  return bars;
}

GraphData build_directory_graph(const std::vector<service::DirectoryNode>& all_folders, std::uint64_t limit) {
  // The graph sizes its folders by their pages: a folder without any
  // (images alone) is left out, and so are the folders below it.
  std::vector<service::DirectoryNode> folders;
  for (const service::DirectoryNode& folder : all_folders) {
    if (folder.pages > 0) folders.push_back(folder);
  }
  const std::size_t n = folders.size();
  std::vector<bool> chosen(n, false);
  std::uint64_t count = 0;
  std::uint64_t deepest = 0;
  for (const auto& folder : folders) deepest = std::max(deepest, folder.depth);
  // One pass over the list for each depth picks the shallowest folders first, in list order within
  // a depth, until the limit is reached. A limit of 0 picks none.
  for (std::uint64_t depth = 0; depth <= deepest && count < limit; ++depth) {
    for (std::size_t i = 0; i < n && count < limit; ++i) {
      if (folders[i].depth == depth) {
        chosen[i] = true;
        ++count;
      }
    }
  }
  GraphData graph;
  // (depth, the nearest chosen folder for the entries inside it)
  std::vector<std::pair<std::uint64_t, std::optional<std::uint32_t>>> stack;
  for (std::size_t i = 0; i < n; ++i) {
    const service::DirectoryNode& folder = folders[i];
    while (!stack.empty() && stack.back().first >= folder.depth) stack.pop_back();
    // Taken before this folder is pushed, so it is the folder's parent in the graph and never
    // itself.
    const std::optional<std::uint32_t> above = stack.empty() ? std::nullopt : stack.back().second;
    std::optional<std::uint32_t> inside = above;
    if (chosen[i]) {
      const auto id = static_cast<std::uint32_t>(graph.nodes.size());
      // The square root damps large folders and the added 1 keeps small ones visible: 9 pages give
      // size 4.
      graph.nodes.push_back({id, static_cast<std::uint32_t>(folder.depth),
                             static_cast<float>(std::sqrt(static_cast<double>(folder.pages))) + 1.0f,
                             folder.worst_status});
      graph.labels.push_back(path_label(folder.path) + "  (" +
                             std::to_string(folder.pages) + " pages)");
      if (above) graph.edges.emplace_back(*above, id);
      inside = id;
    }
    // Folders not chosen are pushed too, carrying the id from above, so the stack matches the
    // nesting of the whole filtered list.
    stack.emplace_back(folder.depth, inside);
  }
  return graph;
}

GraphData build_link_graph(const std::vector<GraphPage>& pages,
                           const std::vector<std::pair<std::uint32_t, std::vector<std::string>>>& outlinks) {
  GraphData graph;
  std::unordered_map<std::string, std::uint32_t> node_of;
  for (const GraphPage& page : pages) {
    const auto id = static_cast<std::uint32_t>(graph.nodes.size());
    // An uncounted page gets the base size 1, the same as a page with no inlinks; the pending flag
    // tells the two cases apart.
    graph.nodes.push_back({id, page.depth, static_cast<float>(page.inlinks.value_or(0)) + 1.0f, page.status});
    if (!page.inlinks) graph.weights_pending = true;
    graph.labels.push_back(path_label(page.url));
    // If a URL occurs twice, both nodes stay but links lead to the later one.
    node_of.insert_or_assign(page.url, id);
  }
  for (const auto& [from, targets] : outlinks) {
    // Repeats are dropped within one entry, so each source node is expected in a single entry.
    std::unordered_set<std::uint32_t> linked;
    for (const std::string& target : targets) {
      const auto found = node_of.find(target);
      // Targets are matched by their exact URL text; those not among the pages are skipped, as are
      // links from a page to itself.
      if (found == node_of.end() || found->second == from) continue;
      if (linked.insert(found->second).second) graph.edges.emplace_back(from, found->second);
    }
  }
  return graph;
}

}  // namespace quarnel::app
