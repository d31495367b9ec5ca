// OpportunitiesDelegate: the link-opportunities table, the pages whose main
// keyword another indexable page mentions without linking to them, with a
// search text and a sort by one of four backend columns (the via-redirect
// and sentence columns cannot be sorted). A row selects its source page.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/crawl/side/broken_delegate.h"
#include "store/link_opportunities.h"

namespace quarnel::app::screens {

std::string opportunities_column_label(std::uint8_t column);
// The backend sort key of a column: 1, 2, 3, 0 for columns 0 to 3, none for the others.
std::optional<std::uint8_t> opportunities_sort_key(std::uint8_t column);

class OpportunitiesDelegate : public ListedSideRows<store::LinkOpportunity> {
 public:
  OpportunitiesDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent = nullptr);

  std::string search;
  std::uint8_t sort_key = 0;
  std::uint8_t sort_state = kSortStateUnsorted;

  store::LinkOpportunityQuery query() const;
  void show(const std::string& search_text, bool was_showing);
  void set_search(const std::string& text);
  // The source page of a loaded row; none while the row is not fetched.
  std::optional<std::string> row_source_url(std::uint64_t index) const;

  float default_width(SideColumn column) const override;
  QString column_label(SideColumn column) const override;
  ColumnSort column_sort(std::size_t position) const override;
  void header_clicked(std::size_t position) override;
  void apply_column_sort(std::size_t position, ColumnSort sort) override;
  EmptyView empty_view() const override;
  std::vector<RowLink> row_links(std::uint64_t row) const override;

 protected:
  std::string listed_text(const store::LinkOpportunity& row, std::uint8_t id) const override;
  Fetch fetcher(std::uint64_t offset, std::uint64_t limit) const override;
};

}  // namespace quarnel::app::screens
