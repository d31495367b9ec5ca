// What an export from the desktop wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::app {

struct ExportOutcome {
  std::vector<std::string> files;  // in the service's order, as text
  std::uint64_t rows = 0;          // over all files
  // Said with the outcome, in the window's language: a file whose rows wait
  // for a figure the analysis has not computed yet.
  std::vector<std::string> notes;
  friend bool operator==(const ExportOutcome&, const ExportOutcome&) = default;
};

}  // namespace quarnel::app
