/*
 * Maps revisions to their wire names and tells what each one supports. One table serves the lookup
 * in both directions, while the predicates compare enum values and so depend on their declaration
 * order.
 */
#include "mcp/server/protocol_revision.h"

#include <array>
#include <utility>

namespace quarnel::mcp {
namespace {

// A revision needs a row here to be named or parsed; without one, revision_name() gives an empty
// view.
constexpr std::array<std::pair<Revision, std::string_view>, 5> kNames{{
    {Revision::v2024_11_05, "2024-11-05"},
    {Revision::v2025_03_26, "2025-03-26"},
    {Revision::v2025_06_18, "2025-06-18"},
    {Revision::v2025_11_25, "2025-11-25"},
    {Revision::v2026_07_28, "2026-07-28"},
}};

}  // namespace

std::string_view revision_name(Revision revision) {
  for (const auto& [value, name] : kNames) {
    if (value == revision) return name;
  }
  return {};
}

std::optional<Revision> parse_revision(std::string_view name) {
  for (const auto& [value, text] : kNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

Revision negotiate_initialize(std::string_view requested) {
  auto revision = parse_revision(requested);
  // "2026-07-28" is known but has no `initialize`, so it is answered with 2025-11-25, just like an
  // unknown name.
  if (revision && opens_with_initialize(*revision)) return *revision;
  return kLatestInitializeRevision;
}

bool opens_with_initialize(Revision revision) {
  return revision < Revision::v2026_07_28;
}

bool allows_batches(Revision revision) {
  // Equality and not a range, since neither older nor newer revisions have batches.
  return revision == Revision::v2025_03_26;
}

bool answers_ping(Revision revision) {
  return revision < Revision::v2026_07_28;
}

bool has_version_header(Revision revision) {
  // Open-ended, so a revision added at the end of the enum is covered too.
  return revision >= Revision::v2025_06_18;
}

bool has_listen(Revision revision) {
  return revision >= Revision::v2026_07_28;
}

}  // namespace quarnel::mcp
