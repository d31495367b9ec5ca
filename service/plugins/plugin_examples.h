// The example plug-ins' file names and texts, in the order they are written.
#pragma once

#include <string_view>
#include <vector>

namespace quarnel::service {

struct ExamplePlugin {
  std::string_view file_name;
  std::string_view text;
};

const std::vector<ExamplePlugin>& example_plugins();

}  // namespace quarnel::service
