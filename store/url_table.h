// UrlTable: every URL of a crawl by its id, read once into one block of
// text. A walk over many link rows turns their ids into texts here instead
// of joining `urls` twice for every link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_error.h"

namespace quarnel::store {

class CrawlFile;

class UrlTable {
 public:
  static StoreResult<UrlTable> read(CrawlFile& file);

  // Ids are added in ascending order.
  void add(std::int64_t id, std::string_view url);
  // None for an id the crawl does not hold.
  std::optional<std::string_view> find(std::int64_t id) const;

 private:
  static constexpr std::uint32_t kAbsent = UINT32_MAX;
  struct Slot {
    std::uint64_t start = 0;
    std::uint32_t size = kAbsent;
  };
  std::string text_;
  std::vector<Slot> slots_;  // by id
};

}  // namespace quarnel::store
