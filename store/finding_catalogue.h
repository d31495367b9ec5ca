// What the store asks of the finding catalogue, and the definition of one
// finding that a reader can give for an id (plug-in findings).
#pragma once

#include <string>
#include <string_view>

namespace quarnel::store {

class FindingCatalogue {
 public:
  virtual ~FindingCatalogue() = default;
  // True only for ids the catalogue lists as plain filters; an id it does
  // not list counts as a finding.
  virtual bool is_plain_filter(std::string_view id) const = 0;
};

// The catalogue's kind and priority are carried by their names.
struct FindingDefinition {
  std::string description;
  std::string fix;
  std::string kind;
  std::string priority;
  friend bool operator==(const FindingDefinition&, const FindingDefinition&) = default;
};

}  // namespace quarnel::store
