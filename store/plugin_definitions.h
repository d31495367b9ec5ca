// The finding definitions that plug-ins declared for a crawl, as the plug-in
// host reads them from the crawl's plug-in data store, and the map of them
// that a read view answers from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "store/finding_catalogue.h"

namespace quarnel::store {

struct PluginFindingDefinition {
  std::string id;
  FindingDefinition definition;
};

class PluginDefinitionSource {
 public:
  virtual ~PluginDefinitionSource() = default;
  // One entry per declared finding id, in the order of the ids.
  virtual std::vector<PluginFindingDefinition> finding_definitions() const = 0;
};

// Keyed by finding id; a repeated id keeps its first entry.
std::map<std::string, FindingDefinition> definitions_map(const PluginDefinitionSource& source);

}  // namespace quarnel::store
