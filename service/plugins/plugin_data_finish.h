#pragma once

#include "core/core_error.h"
#include "core/result.h"
#include "service/plugins/plugin_host.h"

namespace quarnel::service {

// The flush at the end of a crawl job, after which a crawl's plug-in columns
// are read far more than written: the SQLite store builds the URL index it
// left out while the rows streamed in. Any other store just flushes.
core::Result<void, core::CoreError> finish_plugin_columns(PluginData& data);

}  // namespace quarnel::service
