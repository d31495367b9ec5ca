// Plug-ins as the plug-in screen lists them, and one plug-in's tab.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarnel::app {

struct PluginRow {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::string author;
  std::optional<std::string> tab_title;
  std::optional<std::string> status;
  bool enabled = false;
  std::vector<std::string> hooks;  // the hook functions the script defines
  friend bool operator==(const PluginRow&, const PluginRow&) = default;
};

struct PluginTab {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // cells as text
  std::string crawl_id;                        // the crawl they were computed on
  std::string note;                            // what the plug-in says of its rows, if anything
  friend bool operator==(const PluginTab&, const PluginTab&) = default;
};

}  // namespace quarnel::app
