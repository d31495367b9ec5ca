// Which two stored crawls the compare screen selects when its crawl list
// arrives: a pair another screen asked for, else the choices still in
// range, else the crawl on screen (the first crawl when none is) and, as its
// baseline, the latest earlier crawl of the same site (none when the list
// holds no other crawl of that site: a comparison of two sites says nothing).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/stored_crawl_row.h"

namespace quarnel::app {

struct CompareChoices {
  std::optional<std::size_t> baseline;
  std::optional<std::size_t> current;
  friend bool operator==(const CompareChoices&, const CompareChoices&) = default;
};

// The first crawl whose name, file path or file stem (its id) equals the key.
std::optional<std::size_t> find_crawl_index(const std::vector<StoredCrawlRow>& crawls, const std::string& key);

struct AppliedCrawlList {
  CompareChoices choices;
  // The pending pair was found: its comparison starts at once.
  bool start_compare = false;
  friend bool operator==(const AppliedCrawlList&, const AppliedCrawlList&) = default;
};

// The baseline to offer with the crawl at `current` of a list that is
// newest first: the latest earlier crawl of its site that went well (not a
// failed, stopped or unrendered one); none when the list holds no such crawl.
std::optional<std::size_t> preferred_baseline(const std::vector<StoredCrawlRow>& crawls, std::size_t current);

// `pending` is what Backend::take_pending_open handed over (baseline key,
// current key); `on_screen` names the crawl the window shows, if any.
AppliedCrawlList apply_crawl_list(const std::vector<StoredCrawlRow>& crawls, CompareChoices previous,
                                  const std::optional<std::pair<std::string, std::string>>& pending,
                                  const std::optional<std::string>& on_screen = std::nullopt);

}  // namespace quarnel::app
