/*
 * Writes recommendation-test scenarios as CSV and reads them back. Writing guards a text that a
 * spreadsheet could take for a formula, then quotes it where needed; reading undoes this in
 * reverse before it trims cells and splits lists. Each row kept becomes a ScenarioInput, is
 * checked, and is completed with the caller's time. One bad row fails the whole read, so the
 * caller gets no partial list.
 */
#include "service/cards/scenario_csv.h"

#include <fstream>

#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "crawler/delimited_text.h"
#include "export/cell_text.h"
#include "service/cards/scenario_rules.h"

namespace quarnel::service {

namespace {

// "'" followed by a formula, or by such a guarded text.
bool is_guarded(std::string_view text) {
  // Takes off one apostrophe at a time and tests the rest after each, so "''=1" counts as guarded
  // if "=1" needs a guard, while "'tis" does not.
  while (!text.empty() && text.front() == '\'') {
    text.remove_prefix(1);
    if (exporting::needs_formula_guard(text)) return true;
  }
  return false;
}

// The guard comes first so that it ends up inside the quotes as part of the content. Quotes are
// added only for a quote, comma or line break, and inner quotes are doubled: a,"b" becomes
// "a,""b""".
std::string field(std::string_view text) {
  std::string guarded = guard_scenario_field(text);
  if (guarded.find_first_of("\",\n\r") == std::string::npos) return guarded;
  std::string out = "\"";
  for (char c : guarded) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += "; ";
    out += items[i];
  }
  return out;
}

std::vector<std::string> split_list(std::string_view cell) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Both ";" and "|" separate, and empty items are dropped: "a; ;b|c" gives a, b and c. After the
  // last item, start is one past the size, which ends the loop.
  while (start <= cell.size()) {
    std::size_t end = cell.find_first_of(";|", start);
    if (end == std::string_view::npos) end = cell.size();
    const std::string_view item = core::text::trim_white_space(cell.substr(start, end - start));
    if (!item.empty()) out.emplace_back(item);
    start = end + 1;
  }
  return out;
}

}  // namespace

// A text that already looks guarded gets one more apostrophe, so that taking one off returns it
// exactly: "'=1" is written as "''=1". Left as it was, it would be read back as "=1".
std::string guard_scenario_field(std::string_view text) {
  if (exporting::needs_formula_guard(text) || is_guarded(text)) return "'" + std::string(text);
  return std::string(text);
}

std::string unguard_scenario_field(std::string_view text) {
  if (is_guarded(text)) text.remove_prefix(1);
  return std::string(text);
}

std::string scenario_csv(const std::vector<CardScenario>& scenarios) {
  std::string out = "name,need,expected,must_not,scope,id,draft\n";
  for (const CardScenario& s : scenarios) {
    out += field(s.name) + "," + field(s.need) + "," + field(joined(s.expected)) + "," + field(joined(s.must_not)) +
           "," + field(s.scope.value_or("")) + "," + field(s.id) + "," + (s.draft ? "true" : "false") + "\n";
  }
  return out;
}

ServiceResult<std::vector<CardScenario>> read_scenario_csv(const std::filesystem::path& path, core::CardTime now) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec(errno, std::generic_category());
    return core::fail(ServiceError::io("cannot read " + path.string() + ": " + ec.message()));
  }
  crawler::DelimitedReader reader(in, ',', 1 << 20);
  std::vector<std::string> fields;
  std::size_t columns = 0;
  std::vector<CardScenario> out;
  for (bool first = true;; first = false) {
    auto more = reader.next(fields);
    if (!more) return core::fail(ServiceError::invalid_input("csv: " + more.error()));
    if (!*more) break;
    const std::size_t line = reader.record_number();
    if (first) {
      // The header gives only the number of columns. Its names are not compared, so cells are
      // taken by position, in the order scenario_csv writes them.
      columns = fields.size();
      continue;
    }
    if (fields.size() != columns) {
      return core::fail(ServiceError::invalid_input("csv: line " + std::to_string(line) + " has " +
                                                    std::to_string(fields.size()) + " fields, the header has " +
                                                    std::to_string(columns)));
    }
    // Makes the fixed indexes below valid: a file with fewer columns gets empty cells for the
    // rest, and columns after the seventh are ignored.
    fields.resize(7);
    // The guard covers a whole cell, not each list item, so it has to come off before the lists
    // are split.
    for (std::string& f : fields) f = unguard_scenario_field(f);
    ScenarioInput input;
    input.name = std::string(core::text::trim_white_space(fields[0]));
    input.need = std::string(core::text::trim_white_space(fields[1]));
    // A row with neither name nor need is skipped before the check, even if its other cells are
    // filled.
    if (input.name.empty() && input.need.empty()) continue;
    input.expected = split_list(fields[2]);
    input.must_not = split_list(fields[3]);
    const std::string_view scope = core::text::trim_white_space(fields[4]);
    if (!scope.empty()) input.scope = std::string(scope);
    input.id = std::string(core::text::trim_white_space(fields[5]));
    const std::string draft = core::text::ascii_lower(core::text::trim_white_space(fields[6]));
    input.draft = draft == "1" || draft == "true" || draft == "draft";
    if (auto problem = scenario_problem(input)) {
      return core::fail(ServiceError::invalid_input("line " + std::to_string(line) + ": " + *problem));
    }
    out.push_back(complete_scenario(input, now));
  }
  return out;
}

}  // namespace quarnel::service
