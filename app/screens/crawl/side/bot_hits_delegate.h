// BotHitsDelegate: the bot-hits table, one row per URL that a recognised
// bot requested in the imported server logs, narrowed to one bot or not,
// filtered by one of nine codes and sorted by a column key. A failed call
// keeps its message for the empty view until the next reload.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/crawl/side/side_table.h"
#include "service/imports/import_records.h"

namespace quarnel::app::screens {

inline constexpr std::uint8_t kBotHitsFilterCount = 9;

std::string bot_hits_column_label(std::uint8_t kind);
// The label of a filter code; the finding-backed codes 3, 4, 5 and 8 take
// their finding's filter text (empty when the catalogue lacks it); above 8 all.
std::string bot_hits_filter_label(std::uint8_t code);
// The figure of one code among the nine counts.
std::uint64_t bot_hits_filter_count(const store::BotHitCounts& counts, std::uint8_t code);
// errors × 100 / hits with one decimal and "%"; "–" for no hits.
std::string error_share_text(std::uint64_t errors, std::uint64_t hits);
// The cell text of one row in column kind 0 to 8.
std::string bot_hit_cell_text(const store::BotHitRow& row, std::uint8_t kind);
// "All bots" for none, else the bot's display name.
std::string bot_filter_label(const std::optional<std::string>& bot);

class BotHitsDelegate : public ListedSideRows<store::BotHitRow> {
 public:
  BotHitsDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent = nullptr);

  std::optional<std::string> bot;
  std::optional<std::string> sort;
  bool descending = false;
  std::uint8_t filter = 0;

  service::BotHitsQuery query() const;
  void set_bot(std::optional<std::string> id);
  void set_filter(std::uint8_t code);
  // The screen switches to the tab on its own: 255 keeps the filter; a tab
  // that was not showing refits its columns once rows arrive.
  void show_filter(std::uint8_t code, bool was_showing);

  float default_width(SideColumn column) const override;
  QString column_label(SideColumn column) const override;
  bool right_aligned(SideColumn column) const override;
  bool sort_tooltips() const override { return true; }
  ColumnSort column_sort(std::size_t position) const override;
  void apply_column_sort(std::size_t position, ColumnSort sort) override;
  EmptyView empty_view() const override;
  std::vector<RowLink> row_links(std::uint64_t row) const override;

 protected:
  std::string listed_text(const store::BotHitRow& row, std::uint8_t id) const override;
  Fetch fetcher(std::uint64_t offset, std::uint64_t limit) const override;
  std::uint64_t count_limit() const override { return 1; }
};

}  // namespace quarnel::app::screens
