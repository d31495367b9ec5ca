// The loaded demo crawl's shape: folders, response times and the link
// graph walked over its pages, the broken links (every inlink of a page
// that failed), and the fixed sample of link opportunities.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "app/backend/broken_link_table.h"
#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_page_record.h"
#include "app/backend/demo/demo_canned.h"
#include "app/backend/demo/demo_links.h"
#include "app/backend/demo/demo_site.h"
#include "app/backend/row_orderings.h"
#include "core/text/unicode.h"
#include "store/aggregates.h"

namespace quarnel::app::demo {
namespace {

// The full folder graph has at most 1 + 8 + 96 = 105 nodes (root, sections, categories), so with
// the present tables only a smaller node_limit cuts it short.
constexpr std::uint64_t kDirectoryGraphCap = 200;
constexpr std::uint64_t kOpportunityCount = 24;

// Only the haystack is lowered, so the needle must already be lower case; the callers lower the
// search text once before their loops. An empty needle would match everything.
bool contains(const std::string& haystack, const std::string& needle) {
  return core::text::to_lower(haystack).find(needle) != std::string::npos;
}

// Stable, so folders with equal counts keep the order they were added in: table order for sections
// and categories, name order for file folders.
void sort_by_pages(std::vector<DirectoryNode>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const DirectoryNode& a, const DirectoryNode& b) {
    return a.pages > b.pages;
  });
}

}  // namespace

// Holds the state lock only to read the page count and cache, and again to store the result; the
// walk between them needs no lock because a page depends on its number alone. If the page count
// changes meanwhile, the stored stamp no longer matches and the next call walks again.
std::vector<DirectoryNode> DemoBackend::directory_tree() {
  std::uint64_t n = 0;
  {
    std::lock_guard lock(core_->state_mutex);
    n = core_->state.page_count;
    const auto& cache = core_->state.directory_tree_cache;
    if (cache.value && cache.stamp == n) return *cache.value;
  }
  std::uint64_t root = 0;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> pairs;
  // The folders of the shop's other files (its scripts, images, manuals),
  // counted as the service counts every crawled URL in a folder.
  std::map<std::string, std::map<std::string, std::uint64_t>> files;
  for (std::uint64_t p = 0; p < n; ++p) {
    const DemoPage page = demo_page(p);
    if (!page.internal) continue;
    if (!page.is_html()) {
      const std::vector<std::string> folders = store::directory_prefixes(demo_page_url(page));
      // Past the origin's own "/": the first folder, and the one below it.
      if (folders.size() < 2) continue;
      // The search for a slash starts before the closing one, so a prefix ending in "/assets/"
      // gives "assets/", and cutting that prefix off the next one gives "js/". An empty child
      // stands for a file lying directly in the top folder.
      const std::string& top = folders[1];
      const std::string name = top.substr(top.rfind('/', top.size() - 2) + 1);
      const std::string child = folders.size() > 2 ? folders[2].substr(top.size()) : std::string();
      ++files[name][child];
      continue;
    }
    // The home page belongs to no section, so it is counted for "/" alone.
    if (p == 0) {
      ++root;
    } else {
      ++pairs[{page.section, page.category}];
    }
  }
  std::vector<DirectoryNode> tree;
  tree.push_back({"/", {}, root});
  for (std::uint64_t section = 0; section < kSections.size(); ++section) {
    DirectoryNode node{std::string(kSections[section]) + "/", {}, 0};
    for (std::uint64_t category = 0; category < kCategories.size(); ++category) {
      const auto it = pairs.find({section, category});
      if (it == pairs.end()) continue;
      node.children.push_back({std::string(kCategories[category]) + "/", {}, it->second});
      // A section's total is the sum of its categories, as each HTML page below the home page has
      // exactly one pair of section and category.
      node.pages += it->second;
    }
    sort_by_pages(node.children);
    if (node.pages > 0) tree.push_back(std::move(node));
  }
  for (const auto& [name, children] : files) {
    DirectoryNode node{name, {}, 0};
    for (const auto& [child, count] : children) {
      // Files directly in the folder add to its total but get no child node, so the children may
      // sum to less than the parent.
      node.pages += count;
      if (!child.empty()) node.children.push_back({child, {}, count});
    }
    sort_by_pages(node.children);
    tree.push_back(std::move(node));
  }
  // The "/" node takes part in the sort: with its single page it sinks below larger folders,
  // though it was added first.
  sort_by_pages(tree);
  std::lock_guard lock(core_->state_mutex);
  core_->state.directory_tree_cache = {n, tree};
  return tree;
}

// Caches by page count in the same way as directory_tree, so a call with an unchanged count does
// not walk the pages again.
std::vector<HistogramBar> DemoBackend::response_time_histogram() {
  std::uint64_t n = 0;
  {
    std::lock_guard lock(core_->state_mutex);
    n = core_->state.page_count;
    const auto& cache = core_->state.histogram_cache;
    if (cache.value && cache.stamp == n) return *cache.value;
  }
  std::vector<HistogramBar> bars = {{"<100", 0}, {"200", 0}, {"300", 0}, {"500", 0}, {"800", 0},
                                    {"1.2s", 0}, {"2s", 0},  {"3s", 0},  {">3s", 0}};
  // Exclusive upper bounds, one for each bar but the last, so bars and bounds must change
  // together. Page 0 with 334 ms passes 100, 200 and 300 and stops at 500, the fourth bar; exactly
  // 100 ms counts in "200". Page 21 with 3410 ms passes all eight and lands in the open last bar.
  static constexpr std::uint32_t kUpper[] = {100, 200, 300, 500, 800, 1200, 2000, 3000};
  for (std::uint64_t p = 0; p < n; ++p) {
    const DemoPage page = demo_page(p);
    // A page without an HTTP status has response time 0 and would wrongly swell the fastest bar.
    if (!page.internal || page.status == 0) continue;
    std::size_t bucket = 0;
    while (bucket < std::size(kUpper) && page.response_ms >= kUpper[bucket]) ++bucket;
    ++bars[bucket].count;
  }
  std::lock_guard lock(core_->state_mutex);
  core_->state.histogram_cache = {n, bars};
  return bars;
}

// The limit bounds the page numbers looked at, not the nodes: outside pages and other file types
// among the first k are left out, so fewer nodes may come back. Links are drawn only between pages
// that became nodes.
GraphData DemoBackend::link_graph(std::uint64_t node_limit) {
  const std::uint64_t n = loaded_page_count();
  const std::uint64_t k = std::min(n, node_limit);
  GraphData graph;
  std::map<std::uint64_t, std::uint32_t> node_of;
  for (std::uint64_t p = 0; p < k; ++p) {
    const DemoPage page = demo_page(p);
    if (!page.internal || !page.is_html()) continue;
    // The id is also the node's position in the vector, which lets the edge loops below index
    // graph.nodes directly.
    const auto i = static_cast<std::uint32_t>(graph.nodes.size());
    graph.nodes.push_back({i, page.depth, 1.0f, page.status});
    graph.labels.push_back(strip_demo_origin(demo_page_url(page)));
    node_of.emplace(p, i);
  }
  for (const auto& [p, g] : node_of) {
    if (p != 0) {
      std::uint64_t q = p;
      // Climbs to the nearest ancestor that has a node, so a page under a skipped one still hangs
      // on the tree. Page 57 goes to (57-1)/5 = 11, a PDF without a node, then to 2, and on to 0
      // if need be. Ancestors have smaller numbers, so they are always within the first k.
      while (q != 0) {
        q = (q - 1) / 5;
        if (const auto it = node_of.find(q); it != node_of.end()) {
          graph.edges.emplace_back(it->second, g);
          break;
        }
      }
    }
    for (std::uint64_t t : demo_outlinks(p, n)) {
      // The page's own children, 16 to 20 for page 3, are already joined by the climb above;
      // drawing them here would double the edge and count it in the child's size.
      if (t >= 5 * p + 1 && t <= 5 * p + 5) continue;
      if (const auto it = node_of.find(t); it != node_of.end()) {
        graph.edges.emplace_back(g, it->second);
        graph.nodes[it->second].size += 0.5f;
      }
    }
  }
  // Runs once all edges exist and counts tree edges too, so parents grow with their children. A
  // node with two incoming cross links and one outgoing edge ends at 1 + 2*0.5 + 0.3 = 2.3.
  for (const auto& [source, target] : graph.edges) graph.nodes[source].size += 0.3f;
  return graph;
}

// Counts every page first and builds nodes afterwards, so a small node_limit drops folders but
// never changes the page counts or statuses of those shown.
GraphData DemoBackend::directory_graph(std::uint64_t node_limit) {
  // The folders of the loaded pages: the root, its sections and their
  // categories, each with its pages and the worst status inside it.
  struct Folder {
    std::uint64_t pages = 0;
    std::uint16_t worst = 200;
    bool seen = false;
  };
  const std::uint64_t n = loaded_page_count();
  Folder root;
  std::vector<Folder> sections(kSections.size());
  std::map<std::pair<std::uint64_t, std::uint64_t>, Folder> categories;
  const auto count = [](Folder& folder, std::uint16_t status) {
    // The first status is taken as it is; comparing it with the initial 200 would let a status
    // that no page in the folder has take part.
    folder.worst = folder.seen ? store::worse_status(folder.worst, status) : status;
    folder.seen = true;
    ++folder.pages;
  };
  for (std::uint64_t p = 0; p < n; ++p) {
    const DemoPage page = demo_page(p);
    if (!page.internal || !page.is_html()) continue;
    // The root counts every internal HTML page here, unlike the "/" node of directory_tree, which
    // holds the home page alone.
    count(root, page.status);
    if (p == 0) continue;
    count(sections[page.section], page.status);
    count(categories[{page.section, page.category}], page.status);
  }
  GraphData graph;
  const std::uint64_t cap = std::min(node_limit, kDirectoryGraphCap);
  const auto add = [&](const std::string& path, std::uint32_t depth, const Folder& folder,
                       std::optional<std::uint32_t> parent) -> std::optional<std::uint32_t> {
    // Gives none once the cap is reached, so a limit of 0 yields an empty graph.
    if (graph.nodes.size() >= cap) return std::nullopt;
    const auto id = static_cast<std::uint32_t>(graph.nodes.size());
    // The square root keeps large folders from dwarfing the rest: 4 pages give size 3, 100 pages
    // give 11.
    graph.nodes.push_back({id, depth, static_cast<float>(std::sqrt(static_cast<double>(folder.pages))) + 1.0f,
                           folder.worst});
    graph.labels.push_back(path + "  (" + std::to_string(folder.pages) + " pages)");
    if (parent) graph.edges.emplace_back(*parent, id);
    return id;
  };
  if (!root.seen) return graph;
  const std::optional<std::uint32_t> top = add("/", 0, root, std::nullopt);
  // Breadth first, as the service's folder graph: every section before any category.
  std::vector<std::optional<std::uint32_t>> section_ids(kSections.size());
  for (std::uint64_t s = 0; s < kSections.size(); ++s) {
    if (sections[s].seen) section_ids[s] = add("/" + std::string(kSections[s]) + "/", 1, sections[s], top);
  }
  for (const auto& [key, folder] : categories) {
    // A section cut by the cap has no id; its categories are skipped too, since they would have no
    // parent to hang on.
    if (!section_ids[key.first]) continue;
    add("/" + std::string(kSections[key.first]) + "/" + std::string(kCategories[key.second]) + "/", 2, folder,
        section_ids[key.first]);
  }
  return graph;
}

// Returns a shared, read-only list. A later call replaces the cache entry rather than editing the
// list, so a caller can go on reading its copy of the pointer without the lock.
std::shared_ptr<const std::vector<store::BrokenLinkRow>> DemoBackend::demo_broken_links() {
  std::uint64_t n = 0;
  {
    std::lock_guard lock(core_->state_mutex);
    n = core_->state.page_count;
    const auto& cache = core_->state.broken_links_cache;
    if (cache && cache->first == n) return cache->second;
  }
  auto rows = std::make_shared<std::vector<store::BrokenLinkRow>>();
  for (std::uint64_t t = 0; t < n; ++t) {
    const DemoPage target = demo_page(t);
    // Must come before the status test: a blocked page such as 344 also has status 0 and would
    // otherwise be listed as a timeout.
    if (target.blocked_by_robots) continue;
    // Keeps status 0 and everything from 400 up, so page 15 (404) and page 57 (500) are listed
    // while the redirect of page 28 (301) is not.
    if (target.status != 0 && target.status < 400) continue;
    const std::string to = demo_page_url(target);
    const auto sources = demo_inlinks(t, n);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      // One row for each inlink, not for each broken page; i tells demo_link which of the target's
      // inlinks is meant.
      const core::Link link = demo_link(sources[i], t, i);
      store::BrokenLinkRow row;
      row.source = link.from;
      row.destination = to;
      row.anchor = link.anchor;
      row.alt = link.alt;
      row.nofollow = link.nofollow;
      row.position = link.position;
      row.kind = link.kind;
      row.status = target.status;
      row.is_internal = target.internal;
      if (target.status == 0) {
        row.error_kind = "timeout";
      } else {
        row.status_text = std::string(demo_status_text(target.status));
      }
      rows->push_back(std::move(row));
    }
  }
  std::shared_ptr<const std::vector<store::BrokenLinkRow>> shared = rows;
  std::lock_guard lock(core_->state_mutex);
  core_->state.broken_links_cache = std::make_pair(n, shared);
  return shared;
}

// The one selection behind the table, the counts and the export, so the three agree on what a
// filter means. It copies matching rows because the cached list is shared.
std::vector<store::BrokenLinkRow> DemoBackend::select_broken_rows(const store::BrokenLinkQuery& query) {
  using F = store::BrokenLinkFilter;
  const auto all = demo_broken_links();
  // Trimmed first, so a search of spaces alone counts as no search.
  const std::string search = core::text::to_lower(core::text::trim_white_space(query.search));
  std::vector<store::BrokenLinkRow> rows;
  for (const store::BrokenLinkRow& row : *all) {
    if (!search.empty() && !contains(row.source, search) && !contains(row.destination, search) &&
        !contains(row.anchor, search)) {
      continue;
    }
    bool keep = true;
    // The last three filters split the list without overlap, because its rows have only status 0
    // or 400 and above; their counts therefore add up to that of `all`.
    switch (query.filter) {
      case F::all: break;
      case F::internal: keep = row.is_internal; break;
      case F::external: keep = !row.is_internal; break;
      case F::client_error: keep = row.status >= 400 && row.status <= 499; break;
      case F::server_error: keep = row.status >= 500; break;
      case F::no_response: keep = row.status == 0; break;
    }
    if (keep) rows.push_back(row);
  }
  // Rows that the chosen sort treats as equal stay in target page order, then inlink order, so
  // paging does not shuffle them between calls.
  std::stable_sort(rows.begin(), rows.end(), [&](const store::BrokenLinkRow& a, const store::BrokenLinkRow& b) {
    return broken_link_before(a, b, query.sort);
  });
  return rows;
}

store::BrokenLinkPage DemoBackend::broken_links(const store::BrokenLinkQuery& query, std::uint64_t offset,
                                                std::uint64_t limit) {
  std::vector<store::BrokenLinkRow> rows = select_broken_rows(query);
  store::BrokenLinkPage page;
  // Taken before the cut, so the caller learns the size of the whole selection, even when the
  // offset lies past the end and no rows come back.
  page.total = rows.size();
  const std::uint64_t from = std::min<std::uint64_t>(offset, rows.size());
  // offset + limit could wrap: offset 10 with the largest limit would give 9, an end before the
  // start. The sum is held at the maximum first and then cut to the row count.
  const std::uint64_t to = std::min<std::uint64_t>(limit > UINT64_MAX - offset ? UINT64_MAX : offset + limit, rows.size());
  page.rows.assign(std::make_move_iterator(rows.begin() + from), std::make_move_iterator(rows.begin() + to));
  return page;
}

store::BrokenLinkCounts DemoBackend::broken_links_count() {
  using F = store::BrokenLinkFilter;
  auto count = [&](F filter) {
    store::BrokenLinkQuery query;
    query.filter = filter;
    return static_cast<std::uint64_t>(select_broken_rows(query).size());
  };
  // Values are matched to the result's fields by position, so this order must follow the struct's.
  return {count(F::all), count(F::internal), count(F::external), count(F::client_error), count(F::server_error),
          count(F::no_response)};
}

// Writes the whole filtered and sorted selection, with no offset or limit applied.
Failable<std::uint64_t> DemoBackend::export_broken_links(const store::BrokenLinkQuery& query, const std::string& path) {
  return write_broken_link_table(select_broken_rows(query), path);
}

store::LinkOpportunityPage DemoBackend::link_opportunities(const store::LinkOpportunityQuery& query,
                                                           std::uint64_t offset, std::uint64_t limit) {
  const std::string search = core::text::to_lower(core::text::trim_white_space(query.search));
  const std::string host = "https://" + std::string(kOpportunityHost);
  std::vector<store::LinkOpportunity> rows;
  for (std::uint64_t k = 0; k < kOpportunityCount; ++k) {
    // Six topics share the 24 rows, four each: row 7 links post-7 to topic-1. The last field is
    // true for rows 0, 5, 10, 15 and 20.
    const std::string j = std::to_string(k % 6);
    store::LinkOpportunity row{host + "/blog/post-" + std::to_string(k),
                               host + "/guides/topic-" + j,
                               "topic " + j + " guide",
                               "Topic " + j + " Guide",
                               "Many readers ask about Topic " + j +
                                   " Guide before they start, so this page answers the most common questions.",
                               k % 5 == 0};
    if (!search.empty() && !contains(row.source, search) && !contains(row.target, search) &&
        !contains(row.keyword, search) && !contains(row.anchor, search)) {
      continue;
    }
    rows.push_back(std::move(row));
  }
  store::LinkOpportunityPage page;
  // Counts the rows left after the search, whereas link_opportunities_count gives the full 24
  // whatever is searched for.
  page.total = static_cast<std::int64_t>(rows.size());
  const std::uint64_t from = std::min<std::uint64_t>(offset, rows.size());
  const std::uint64_t to = std::min<std::uint64_t>(limit > UINT64_MAX - offset ? UINT64_MAX : offset + limit, rows.size());
  page.rows.assign(rows.begin() + from, rows.begin() + to);
  return page;
}

std::uint64_t DemoBackend::link_opportunities_count() { return kOpportunityCount; }

}  // namespace quarnel::app::demo
