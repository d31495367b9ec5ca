#include "app/exports/compare_crawl_list.h"

#include <QUrl>
#include <filesystem>

namespace quarnel::app {

std::optional<std::size_t> find_crawl_index(const std::vector<StoredCrawlRow>& crawls, const std::string& key) {
  for (std::size_t i = 0; i < crawls.size(); ++i) {
    const StoredCrawlRow& c = crawls[i];
    if (c.name == key || c.path_text == key) return i;
    // A crawl file is named by its crawl's id.
    if (!c.path_text.empty() && std::filesystem::path(c.path_text).stem().string() == key) return i;
  }
  return std::nullopt;
}

bool same_site(const std::string& a, const std::string& b) {
  const QUrl first(QString::fromStdString(a));
  const QUrl second(QString::fromStdString(b));
  return first.host().compare(second.host(), Qt::CaseInsensitive) == 0;
}

AppliedCrawlList apply_crawl_list(const std::vector<StoredCrawlRow>& crawls, CompareChoices previous,
                                  const std::optional<std::pair<std::string, std::string>>& pending) {
  if (pending) {
    const auto baseline = find_crawl_index(crawls, pending->first);
    const auto current = find_crawl_index(crawls, pending->second);
    if (baseline && current) return {{baseline, current}, true};
  }
  // A choice still in range keeps its position, not the crawl it named.
  if (previous.baseline && *previous.baseline >= crawls.size()) previous.baseline.reset();
  if (previous.current && *previous.current >= crawls.size()) previous.current.reset();
  if (!previous.baseline && !previous.current && crawls.size() >= 2) {
    previous.current = 0;
    for (std::size_t i = 1; i < crawls.size() && !previous.baseline; ++i) {
      if (same_site(crawls[i].start_url, crawls[0].start_url)) previous.baseline = i;
    }
  }
  return {previous, false};
}

}  // namespace quarnel::app
