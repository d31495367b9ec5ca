/*
 * Turns a list of texts into one detail string; both overloads use the same template, so owned
 * strings and views read alike.
 */
#include "analysis/finding.h"

#include <fmt/format.h>

namespace quarnel::analysis {
namespace {

template <class Text>
std::string summarise(const std::vector<Text>& texts, std::size_t limit) {
  std::string out;
  const std::size_t shown = std::min(texts.size(), limit);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += texts[i];
  }
  // Five texts with limit 3 end in " (+2 more)"; the test also keeps the unsigned subtraction from
  // wrapping.
  if (texts.size() > limit) out += fmt::format(" (+{} more)", texts.size() - limit);
  return out;
}

}  // namespace

std::string summarise_list(const std::vector<std::string>& texts, std::size_t limit) {
  return summarise(texts, limit);
}

std::string summarise_list(const std::vector<std::string_view>& texts, std::size_t limit) {
  return summarise(texts, limit);
}

}  // namespace quarnel::analysis
