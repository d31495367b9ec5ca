// How commands write results: whole lines to standard output under one lock,
// pretty JSON records, aligned tables, byte sizes and durations, and the
// yes/no prompt. Progress, prompts and errors go to standard error; results
// never do. Write errors are returned, so a closed pipe can end the program
// quietly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/cli_error.h"
#include "core/json/json.h"

namespace quarnel::cli {

// The text and "\n" on standard output, written whole.
Done print_line(std::string_view text);

// A JSON answer's text on standard output. What was set aside beside a
// crawl (store/set_aside_notices.h) since the console began to read it
// (read_set_aside_from_now) and since the last answer rides in the answer,
// an object, as its "warnings" (after any it holds); an answer of another
// kind leaves it to standard error alone, where the log tells it too.
Done print_json_text(std::string text);

// The console's reading of what is set aside, from now on; print_json_text
// tells nothing of what was before.
void read_set_aside_from_now();

// A record (or a list of records) as pretty JSON: two-space indentation,
// members in declaration order, one array element per line.
template <class T>
Done print_json(const T& value) {
  return print_json_text(core::json::write_json(value, core::json::Form::pretty));
}

class Table {
 public:
  explicit Table(std::vector<std::string> headers);

  void add_row(std::vector<std::string> cells);
  void right_align(std::size_t column) { right_align_[column] = true; }

  const std::vector<std::string>& headers() const { return headers_; }
  const std::vector<bool>& right_aligned() const { return right_align_; }
  const std::vector<std::vector<std::string>>& rows() const { return rows_; }

 private:
  std::vector<std::string> headers_;
  std::vector<bool> right_align_;
  std::vector<std::vector<std::string>> rows_;
};

// The lines of the table: cells cleaned of control characters and cut to
// `max_width` characters with "…"; columns two spaces apart; no trailing
// blanks.
std::vector<std::string> table_lines(const Table& table, std::size_t max_width);

// Prints the table's lines; stops at the first write error.
Done layout_table_columns(const Table& table, std::size_t max_width);

std::string format_table_line(const std::vector<std::string>& cells,
                              const std::vector<std::size_t>& widths,
                              const std::vector<bool>& right_align);

// "1023 B", "1.0 KB", "1.5 MB", ..., TB at most.
std::string format_bytes(std::uint64_t bytes);
// "59.9s", "1m00s", "1h00m00s".
std::string format_duration(double seconds);

// Asks on standard error; no without asking when standard input is no
// terminal; yes only for "y" or "yes" (any case, blanks around).
bool confirm_prompt(std::string_view question);

// The answer rule of confirm_prompt, for an answer already read.
bool is_yes(std::string_view answer);

// C0 controls, DEL and C1 controls: what the table printer shows as spaces.
bool is_control(char32_t c);
// The text with each control character as a space, as table cells show it.
std::string replace_control_characters(std::string_view text);

// Characters (Unicode scalar values) of a UTF-8 text.
std::size_t char_count(std::string_view text);

}  // namespace quarnel::cli
