// Makes the card of one stored page, as the product-card build does, from the
// page record and the properties stored for its URL.
#pragma once

#include <string>
#include <vector>

#include "core/records/page_record.h"
#include "store/cards.h"

namespace quarnel::store {

class PageCardBuilder {
 public:
  virtual ~PageCardBuilder() = default;
  // Never fails and writes nothing.
  virtual Card build_page_card(const core::PageRecord& record,
                               const std::vector<CardProperty>& stored) const = 0;
};

}  // namespace quarnel::store
