// BrokenDelegate: the broken-links table, every link of the loaded crawl
// whose destination answered 400 or more or did not answer, with a filter,
// a search text and a sort by one backend column. Its nine columns stand in
// a fixed display order; the two status columns sort by the status alike,
// and only the status-code column shows the arrow.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/crawl/side/side_table.h"
#include "store/links_read.h"

namespace quarnel::app::screens {

// The sort states the backend reads.
inline constexpr std::uint8_t kSortStateDescending = 0;
inline constexpr std::uint8_t kSortStateAscending = 1;
inline constexpr std::uint8_t kSortStateUnsorted = 2;

// The kit's column sort as the backend's state byte, and back.
std::uint8_t sort_state_of(ColumnSort sort);
// The backend's sort of a sort key and state; none while unsorted.
std::optional<std::pair<store::BrokenLinkSort, bool>> broken_sort_of(std::uint8_t key, std::uint8_t state);

// The cell text of one broken link in column `column` (ids 0 to 8; above 8
// the source page).
std::string broken_error_kind_label(const store::BrokenLinkRow& row, std::uint8_t column);
std::string broken_column_label(std::uint8_t column);
// The filter labels: 0 all .. 5 no response; above 5 all.
std::string broken_filter_label(std::uint8_t filter);

class BrokenDelegate : public ListedSideRows<store::BrokenLinkRow> {
 public:
  BrokenDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent = nullptr);

  std::string search;
  std::uint8_t sort_key = 0;
  std::uint8_t sort_state = kSortStateUnsorted;
  std::uint8_t filter = 0;

  // The query the table and its export read.
  store::BrokenLinkQuery query() const;
  // Showing the tab from the screen: the search, a filter or none, and
  // whether the tab was already showing (else the columns refit).
  void show(const std::string& search_text, std::optional<std::uint8_t> filter_code, bool was_showing);
  void set_search(const std::string& text);
  void set_filter(std::uint8_t code);

  float default_width(SideColumn column) const override;
  QString column_label(SideColumn column) const override;
  ColumnSort column_sort(std::size_t position) const override;
  // The query fields' cycle: another key or unsorted → ascending → descending → unsorted.
  void header_clicked(std::size_t position) override;
  void apply_column_sort(std::size_t position, ColumnSort sort) override;
  EmptyView empty_view() const override;
  std::vector<RowLink> row_links(std::uint64_t row) const override;

 protected:
  std::string listed_text(const store::BrokenLinkRow& row, std::uint8_t id) const override;
  Fetch fetcher(std::uint64_t offset, std::uint64_t limit) const override;
};

}  // namespace quarnel::app::screens
