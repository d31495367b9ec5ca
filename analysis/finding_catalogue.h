// The finding catalogue: the one constant, ordered table of every filter and
// every finding the system knows. An id is a tab id, a dot and a rule name;
// the same id names a filter (a row set of its tab) and, for entries marked
// as findings, a problem the rules raise with the entry's kind and priority.
// The table never changes at run time, so it is read without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/export_options/export_ids.h"
#include "store/finding_catalogue.h"

namespace quarnel::analysis {

enum class FindingKind : std::uint8_t { error, notice, improvement };
enum class FindingPriority : std::uint8_t { low, medium, high };

// For a plain filter (`is_finding` clear) kind is error, priority low and
// fix empty; they carry no meaning.
struct FilterDef {
  std::string_view id;
  std::string_view name;  // the short label of filter lists
  std::string_view description;
  std::string_view fix;
  core::Tab tab;
  FindingKind kind;
  FindingPriority priority;
  bool is_finding;
};

inline constexpr std::size_t kCatalogueSize = 277;

// All entries in catalogue order; every listing of filters keeps it.
std::span<const FilterDef> filter_catalogue();

// The entry whose id equals `id` byte for byte, or null.
const FilterDef* find_filter(std::string_view id);

// Whether the catalogue lists `id` as a finding; false for plain filters and
// for ids it does not hold (plug-in findings).
bool is_finding(std::string_view id);

// "error", "notice", "improvement" / "low", "medium", "high": the texts of
// JSON answers and of the parameters that select a kind or a priority.
std::string_view issue_kind_label(FindingKind kind);
std::string_view priority_label(FindingPriority priority);

// The definition of a catalogue finding with kind and priority by their
// labels; none for plain filters and for ids the catalogue does not hold.
std::optional<store::FindingDefinition> catalogue_definition(std::string_view id);

// The catalogue as the store asks of it (which ids are plain filters).
std::shared_ptr<const store::FindingCatalogue> catalogue_for_store();

}  // namespace quarnel::analysis
