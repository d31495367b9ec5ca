#include "store/url_table.h"

#include "store/crawl_file.h"

namespace quarnel::store {

StoreResult<UrlTable> UrlTable::read(CrawlFile& file) {
  UrlTable table;
  auto read = file.all_urls([&](std::int64_t id, std::string_view url) {
    table.add(id, url);
    return true;
  });
  if (!read) return core::fail(std::move(read).error());
  table.text_.shrink_to_fit();
  table.slots_.shrink_to_fit();
  return table;
}

void UrlTable::add(std::int64_t id, std::string_view url) {
  // Ids are row ids, dense from 1; a text longer than a slot can say is
  // left out (no URL comes near 4 GB).
  if (id < 0 || url.size() >= kAbsent) return;
  const auto at = static_cast<std::size_t>(id);
  if (at >= slots_.size()) slots_.resize(at + 1);
  slots_[at] = Slot{text_.size(), static_cast<std::uint32_t>(url.size())};
  text_.append(url);
}

std::optional<std::string_view> UrlTable::find(std::int64_t id) const {
  if (id < 0 || static_cast<std::uint64_t>(id) >= slots_.size()) return std::nullopt;
  const Slot& slot = slots_[static_cast<std::size_t>(id)];
  if (slot.size == kAbsent) return std::nullopt;
  return std::string_view(text_).substr(slot.start, slot.size);
}

}  // namespace quarnel::store
