// `filters`: the tabs, filters and finding ids of the compiled-in catalogue.
#include "analysis/finding_catalogue.h"
#include "cli/commands/console_output.h"
#include "cli/commands/query_commands.h"
#include "cli/commands/tab_filter.h"
#include "core/json/json.h"

namespace quarnel::core::json {

// The quoted names become the keys of the JSON output, so renaming one changes what scripts read.
// The specialisation has to stand before cmd_filters, which uses it through print_json.
template <>
struct JsonRecord<cli::FilterInfo> {
  static RecordDesc<cli::FilterInfo> describe() {
    using F = cli::FilterInfo;
    return {"FilterInfo",
            {field<&F::id>("id"), field<&F::filter>("filter"), field<&F::kind>("kind"),
             field<&F::impact>("impact"), field<&F::is_issue>("is_issue"),
             field<&F::description>("description")}};
  }
};

template <>
struct JsonRecord<cli::FilterGroup> {
  static RecordDesc<cli::FilterGroup> describe() {
    using G = cli::FilterGroup;
    return {"FilterGroup",
            {field<&G::tab>("tab"), field<&G::label>("label"), field<&G::filters>("filters")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {

// Keeps the catalogue's order. With issues_only set, entries that are not findings are left out.
std::vector<FilterInfo> filters_of_tab(core::Tab tab, bool issues_only) {
  std::vector<FilterInfo> out;
  for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
    if (def.tab != tab || (issues_only && !def.is_finding)) continue;
    FilterInfo info;
    info.id = std::string(def.id);
    info.filter = std::string(def.name);
    // Kind and impact stay unset for a plain view; the text table then shows "view" and an empty
    // cell.
    if (def.is_finding) {
      info.kind = std::string(analysis::issue_kind_label(def.kind));
      info.impact = std::string(analysis::priority_label(def.priority));
    }
    info.is_issue = def.is_finding;
    info.description = std::string(def.description);
    out.push_back(std::move(info));
  }
  return out;
}

// Works from the catalogue alone: no service is opened and no crawl is needed.
Answer cmd_filters(const FiltersArgs& args, const CliContext& context) {
  std::vector<core::Tab> tabs = catalogue_tabs();
  if (args.tab) {
    auto tab = parse_tab(*args.tab);
    if (!tab) return core::fail(std::move(tab).error());
    tabs = {*tab};
  }
  std::vector<FilterGroup> groups;
  for (core::Tab tab : tabs) {
    std::vector<FilterInfo> filters = filters_of_tab(tab, args.issues_only);
    // A tab left without filters gets no heading. If it was the only tab asked for, the text
    // output is empty and print_json gets an empty list.
    if (filters.empty()) continue;
    groups.push_back({std::string(core::tab_key(tab)), std::string(core::tab_label(tab)), std::move(filters)});
  }
  // JSON returns here, before the headings and tables, so the two forms do not mix.
  if (context.json) {
    if (auto done = print_json(groups); !done) return core::fail(std::move(done).error());
    return 0;
  }
  for (const FilterGroup& group : groups) {
    if (auto done = print_line(group.label + " (--tab " + group.tab + ")"); !done) {
      return core::fail(std::move(done).error());
    }
    // Each group has its own table, so column widths are worked out per tab.
    Table table({"  Filter id", "Name", "Kind", "Impact"});
    for (const FilterInfo& f : group.filters) {
      table.add_row({"  " + f.id, f.filter, f.kind.value_or("view"), f.impact.value_or("")});
    }
    if (auto done = layout_table_columns(table, 80); !done) return core::fail(std::move(done).error());
    if (auto done = print_line(""); !done) return core::fail(std::move(done).error());
  }
  return 0;
}

}  // namespace quarnel::cli
