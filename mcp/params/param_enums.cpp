/*
 * Turns parameter enums into the system enums they select. The `to_system` overloads are picked by
 * argument type; each names its target enum and leaves the work to `same_position`, which carries
 * over the number alone. No names are compared and no failure is reported.
 */
#include "mcp/params/param_enums.h"

#include "analysis/finding_catalogue.h"
#include "analysis/logs/access_log.h"
#include "analysis/site/ngrams.h"
#include "core/config/crawl_enums.h"
#include "core/export_options/export_spec.h"
#include "core/export_options/sitemap_options.h"

namespace quarnel::mcp {

// Each parameter enum lists its values in the order of the system enum it
// selects, so the conversion keeps the position.
template <class To, class From>
static To same_position(From value) {
  // An enumerator with value 2 becomes the target's value 2, whatever either is called. A value
  // added or moved in one enum therefore needs the same change at the same position in the other.
  return static_cast<To>(static_cast<std::uint8_t>(value));
}

core::CrawlMode to_system(CrawlModeParam value) {
  return same_position<core::CrawlMode>(value);
}
core::RobotsMode to_system(RobotsParam value) {
  return same_position<core::RobotsMode>(value);
}
core::Format to_system(FormatParam value) {
  return same_position<core::Format>(value);
}
core::SitemapKind to_system(SitemapKindParam value) {
  return same_position<core::SitemapKind>(value);
}
analysis::FindingKind to_system(KindParam value) {
  return same_position<analysis::FindingKind>(value);
}
analysis::FindingPriority to_system(PriorityParam value) {
  return same_position<analysis::FindingPriority>(value);
}
analysis::NgramSource to_system(NgramSourceParam value) {
  return same_position<analysis::NgramSource>(value);
}
analysis::LogFormat to_system(LogFormatParam value) {
  return same_position<analysis::LogFormat>(value);
}

}  // namespace quarnel::mcp
