// StoredColumns: the values the plug-ins' on_page hooks stored in their
// declared columns for a crawl's pages, as a site hook may read them back
// (a crawl-end hook need not work out again what on_page already did). The
// service gives its crawl's plug-in data store; called from several hook
// threads at once.
#pragma once

#include <optional>
#include <string>

#include "core/json/value.h"

namespace quarnel::plugins {

class StoredColumns {
 public:
  virtual ~StoredColumns() = default;
  // The value plug-in `plugin_id` stored in its column `column` for the
  // page `url`; none when it stored none.
  virtual std::optional<core::json::Value> column(const std::string& plugin_id, const std::string& url,
                                                  const std::string& column) const = 0;
};

}  // namespace quarnel::plugins
