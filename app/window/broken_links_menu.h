// The status bar's errors menu: the number of broken links, which opens the
// crawl screen's broken-links table, then one entry per error filter. Built
// every time the menu opens, from what the status bar captured.
#pragma once

#include <QMenu>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarnel::app {

struct ErrorFilterEntry {
  QString label;
  std::string filter_id;
};

struct BrokenLinksMenuData {
  std::uint64_t broken_links = 0;
  std::vector<ErrorFilterEntry> errors;
  QPointer<QObject> root_view;
  // Switch to the crawl screen, then show its broken-links table unfiltered.
  std::function<void()> show_broken_links;
  // Switch to the crawl screen, then select the filter there.
  std::function<void(const std::string&)> select_filter;
};

QMenu* build_broken_links_menu(const BrokenLinksMenuData& data, QMenu* menu);

}  // namespace quarnel::app
