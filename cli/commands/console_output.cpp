/*
 * Turns command results into text and writes them to standard output, where print_line does the
 * actual writing. JSON answers pass through print_json_text, which may parse them again to add
 * warnings. Tables are measured and cut in table_lines, padded row by row in format_table_line,
 * and printed line by line. The output lock and the reading of set-aside notices are shared by the
 * whole process, and read_set_aside_from_now has to run before an answer can carry such warnings.
 */
#include "cli/commands/console_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>

#include "core/encoding/utf8.h"
#include "core/json/value.h"
#include "core/text/unicode.h"
#include "store/set_aside_notices.h"

namespace quarnel::cli {
namespace {

// A function-local static is built at its first use, so code that prints during static
// initialisation still finds a working lock.
std::mutex& stdout_lock() {
  static std::mutex lock;
  return lock;
}

// Empty until read_set_aside_from_now fills it; until then print_json_text prints its text
// unchanged.
std::optional<store::SetAsideNotices>& set_aside_reading() {
  static std::optional<store::SetAsideNotices> reading;
  return reading;
}

// A cell with its control characters (C0, DEL, C1) turned into spaces and
// cut to `max` characters, the last one "…" when cut.
std::string clean_cell(std::string_view cell, std::size_t max) {
  std::string out;
  std::size_t count = 0;
  std::size_t pos = 0;
  const std::size_t total = char_count(cell);
  while (pos < cell.size()) {
    const char32_t c = core::next_code_point(cell, &pos);
    // Looks one character ahead because the ellipsis counts towards `max`: 61 characters with a
    // `max` of 60 give 59 and the ellipsis. A cell of exactly `max` characters is kept whole. With
    // a `max` of 0 or 1 the first pass already returns the ellipsis alone.
    if (total > max && count + 1 >= max) {
      out += "\u2026";
      return out;
    }
    if (is_control(c)) {
      out += ' ';
    } else {
      core::append_utf8(c, out);
    }
    ++count;
  }
  return out;
}

}  // namespace

// The upper bound is exclusive: 159 is the last C1 control, and 160, the no-break space, is kept.
bool is_control(char32_t c) { return c < 32 || (c >= 127 && c < 160); }

std::string replace_control_characters(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::next_code_point(text, &pos);
    if (is_control(c)) {
      out += ' ';
    } else {
      core::append_utf8(c, out);
    }
  }
  return out;
}

void read_set_aside_from_now() { set_aside_reading().emplace(); }

Done print_json_text(std::string text) {
  std::vector<store::SetAsideNotice> told;
  // Taken before the answer is parsed, so the notices count as told even when the answer turns out
  // to be no object.
  if (auto& reading = set_aside_reading()) told = reading->take();
  if (told.empty()) return print_line(text);
  auto answer = core::json::parse(text);
  if (!answer || !answer->is_object()) return print_line(text);
  store::add_set_aside_warnings(answer->as_object(), told);
  return print_line(core::json::serialize(*answer, core::json::Form::pretty));
}

Done print_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  // Held over the whole loop: a line that needs several writes is not mixed with one from another
  // thread.
  std::lock_guard guard(stdout_lock());
  std::size_t written = 0;
  // write may accept only part of the line, so each pass goes on from the first byte not yet
  // written. EINTR leaves the offset as it is and tries again.
  while (written < line.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(CliError::io("cannot write to standard output", errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::size_t char_count(std::string_view text) { return core::text::scalar_count(text); }

// The size is read from headers_, not from the moved parameter; this needs headers_ to be declared
// before right_align_.
Table::Table(std::vector<std::string> headers)
    : headers_(std::move(headers)), right_align_(headers_.size(), false) {}

void Table::add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

std::string format_table_line(const std::vector<std::string>& cells,
                              const std::vector<std::size_t>& widths,
                              const std::vector<bool>& right_align) {
  std::string line;
  // The widths decide the number of columns: missing cells print as blanks and surplus ones are
  // ignored. `right_align` needs an entry for each width.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) line += "  ";
    const std::string& cell = i < cells.size() ? cells[i] : std::string();
    const std::size_t n = char_count(cell);
    // The sizes are unsigned, so a cell wider than its column must give 0 here rather than wrap
    // round to a huge padding.
    const std::size_t pad = widths[i] > n ? widths[i] - n : 0;
    if (right_align[i]) {
      line.append(pad, ' ');
      line += cell;
    } else {
      line += cell;
      if (i + 1 < widths.size()) line.append(pad, ' ');
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

std::vector<std::string> table_lines(const Table& table, std::size_t max_width) {
  const std::size_t columns = table.headers().size();
  std::vector<std::vector<std::string>> rows;
  rows.reserve(table.rows().size());
  std::vector<std::size_t> widths(columns);
  // Headers are not cut, so a header longer than `max_width` keeps its column that wide.
  for (std::size_t i = 0; i < columns; ++i) widths[i] = char_count(table.headers()[i]);
  for (const auto& row : table.rows()) {
    std::vector<std::string> cells(columns);
    for (std::size_t i = 0; i < columns && i < row.size(); ++i) {
      cells[i] = clean_cell(row[i], max_width);
      widths[i] = std::max(widths[i], char_count(cells[i]));
    }
    rows.push_back(std::move(cells));
  }
  std::vector<std::string> lines;
  lines.push_back(format_table_line(table.headers(), widths, table.right_aligned()));
  for (const auto& cells : rows) lines.push_back(format_table_line(cells, widths, table.right_aligned()));
  return lines;
}

Done layout_table_columns(const Table& table, std::size_t max_width) {
  for (const std::string& line : table_lines(table, max_width)) {
    if (auto done = print_line(line); !done) return done;
  }
  return {};
}

std::string format_bytes(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // 1572864 bytes start as 1536.0 KB and become 1.5 MB after one division. The check on the last
  // unit keeps larger values in TB, such as 2048.0 TB.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string format_duration(double seconds) {
  // Converting a negative double to an unsigned integer is undefined, so the clamped value picks
  // the branch. The text below a minute still shows the value as given: -3 gives "-3.0s".
  const double clamped = seconds < 0 ? 0 : seconds;
  const auto whole = static_cast<std::uint64_t>(clamped);
  char text[64];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%.1fs", seconds);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%llum%02llus", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  } else {
    // Hours do not roll over into days: 90061 seconds give 25h01m01s.
    std::snprintf(text, sizeof text, "%lluh%02llum%02llus",
                  static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole / 60 % 60),
                  static_cast<unsigned long long>(whole % 60));
  }
  return text;
}

bool is_yes(std::string_view answer) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!answer.empty() && blank(answer.front())) answer.remove_prefix(1);
  while (!answer.empty() && blank(answer.back())) answer.remove_suffix(1);
  std::string lower(answer);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "y" || lower == "yes";
}

bool confirm_prompt(std::string_view question) {
  if (!::isatty(STDIN_FILENO)) return false;
  // The precision bounds the read, since a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s [y/N] ", static_cast<int>(question.size()), question.data());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return is_yes(answer);
}

}  // namespace quarnel::cli
