// The folder tree, the response-time chart and the two force graphs of the
// loaded crawl. A missing crawl or a service error gives an empty answer.
#include <atomic>
#include <condition_variable>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

#include "app/backend/service/service_backend_impl.h"
#include "app/backend/service/site_structure.h"

namespace quarnel::app {
namespace asio = boost::asio;
namespace {

constexpr std::size_t kOutlinkReaders = 24;
constexpr std::uint64_t kOutlinksPerPage = 200;

// The outlink reads of one graph: at most 24 readers, each taking the next
// node until none is left; results in the order the reads finish.
struct OutlinkReads {
  std::string crawl_id;
  std::vector<std::string> urls;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable done;
  std::size_t readers_left = 0;
  std::vector<std::pair<std::uint32_t, std::vector<std::string>>> results;
};

asio::awaitable<void> read_outlinks(service::Service service, std::shared_ptr<OutlinkReads> reads) {
  for (;;) {
    const std::size_t i = reads->next.fetch_add(1);
    if (i >= reads->urls.size()) co_return;
    std::vector<std::string> targets;
    // A failed read leaves the node without edges.
    auto links = co_await service.link_rows(reads->crawl_id, reads->urls[i], 1, 0, kOutlinksPerPage);
    if (links) {
      targets.reserve(links->rows.size());
      for (const core::Link& link : links->rows) targets.push_back(link.to);
    }
    std::lock_guard lock(reads->mutex);
    reads->results.emplace_back(static_cast<std::uint32_t>(i), std::move(targets));
  }
}

}  // namespace

std::vector<DirectoryNode> ServiceBackend::directory_tree() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto folders = impl_->run(impl_->service.directory_tree(*id));
  if (!folders) return {};
  return build_directory_tree(*folders);
}

std::vector<HistogramBar> ServiceBackend::response_time_histogram() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto buckets = impl_->run(impl_->service.response_time_histogram(*id));
  if (!buckets) return {};
  return label_time_buckets(*buckets);
}

GraphData ServiceBackend::link_graph(std::uint64_t node_limit) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  service::UrlQuery query;
  query.filter = "internal.html";
  query.sort_by = "inlinks";
  query.sort_desc = true;
  query.limit = std::max<std::uint64_t>(node_limit, 1);
  auto page = impl_->run(impl_->service.query_urls(*id, query));
  if (!page) return {};
  // Inlinks the analysis has not counted rank nothing: the pages nearest
  // the start stand for the site instead, every node of one size.
  const bool ranked = store::has_figure(page->link_figures, store::LinkFigure::inlinks);
  if (!ranked) {
    query.sort_by = "depth";
    query.sort_desc = false;
    page = impl_->run(impl_->service.query_urls(*id, query));
    if (!page) return {};
  }

  std::vector<GraphPage> pages;
  auto reads = std::make_shared<OutlinkReads>();
  reads->crawl_id = *id;
  pages.reserve(page->rows.size());
  for (const store::PageRow& row : page->rows) {
    pages.push_back({row.url, row.depth, ranked ? std::optional<std::uint32_t>(row.inlinks) : std::nullopt, row.status});
    reads->urls.push_back(row.url);
  }
  const std::size_t readers = std::min(kOutlinkReaders, reads->urls.size());
  reads->readers_left = readers;
  for (std::size_t r = 0; r < readers; ++r) {
    // A read that ends abnormally is dropped with its reader's remaining nodes
    // handed to the others.
    asio::co_spawn(asio::make_strand(impl_->executor), read_outlinks(impl_->service, reads),
                   [reads](std::exception_ptr) {
                     std::lock_guard lock(reads->mutex);
                     --reads->readers_left;
                     reads->done.notify_all();
                   });
  }
  std::unique_lock lock(reads->mutex);
  reads->done.wait(lock, [&] { return reads->readers_left == 0; });
  return build_link_graph(pages, reads->results);
}

GraphData ServiceBackend::directory_graph(std::uint64_t node_limit) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return {};
  auto folders = impl_->run(impl_->service.directory_tree(*id));
  if (!folders) return {};
  return build_directory_graph(*folders, node_limit);
}

}  // namespace quarnel::app
