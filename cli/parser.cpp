/*
 * Turns the words of a command line into the value a tree of command specs builds from them, or
 * into an exit with a text and a code. The parser keeps a stack of levels, root first, with one
 * for each command entered. A walk over the words fills their values and counts, a second step
 * checks conflicts and required arguments and adds defaults, and a last one folds the values from
 * the deepest command up to the root. The steps depend on that order, and the first error, help or
 * version request ends the parse. The specs and words are only referred to, so they must outlive
 * the call.
 */
#include "cli/parser.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "cli/help.h"
#include "core/encoding/utf8.h"
#include "core/fs/home_folder.h"
#include "core/fs/typed_path.h"
#include "core/text/ascii.h"

namespace quarnel::cli {
namespace {

// One command on the way from the root to the command being run. The vectors values and
// occurrences run parallel to spec->args, so an index into one fits the others.
struct Level {
  const CommandSpec* spec = nullptr;
  std::string path;
  std::vector<std::vector<ParsedValue>> values;  // per argument
  // Counts how often the argument was given, which is not the number of its values: one occurrence
  // of "a,b" may yield two values, and a default adds a value while this stays 0.
  std::vector<int> occurrences;                  // per argument
  // Words read while this level was the deepest, option values included. The name of a subcommand
  // counts for its parent, so a group just entered has 0, which finish() relies on.
  std::size_t words_seen = 0;
  std::size_t next_positional = 0;  // among the positionals that are not after "--"
  // Index into spec->subcommands, set just before that child is pushed; it is empty on the deepest
  // level only.
  std::optional<std::size_t> child;
};

// For messages only: words may hold any bytes, and invalid UTF-8 is replaced so that the text can
// be printed.
std::string shown(std::string_view raw) {
  std::string out;
  core::append_utf8_with_replacement(raw, out);
  return out;
}

std::string words_list(std::span<const Word> words) {
  std::string s;
  for (const Word& w : words) {
    if (!s.empty()) s += ", ";
    s += w.word;
  }
  return s;
}

// The default branch serves u64; the only caller passes one of the three unsigned kinds.
std::uint64_t max_of(ValueKind kind) {
  switch (kind) {
    case ValueKind::u16: return std::numeric_limits<std::uint16_t>::max();
    case ValueKind::u32: return std::numeric_limits<std::uint32_t>::max();
    default: return std::numeric_limits<std::uint64_t>::max();
  }
}

// Plain decimal digits with an optional leading "+"; the reason when not.
std::optional<std::string> parse_unsigned(std::string_view text, std::uint64_t max,
                                          std::uint64_t& out) {
  if (text.empty()) return "cannot parse a number from an empty value";
  if (text.front() == '+') text.remove_prefix(1);
  // Catches a lone "+". A minus sign, a space or a second "+" fails the digit test below. The
  // output is written only on success.
  if (text.empty()) return "not an unsigned decimal number";
  std::uint64_t n = 0;
  for (char c : text) {
    if (!core::text::is_ascii_digit(c)) return "not an unsigned decimal number";
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n never overflows. With a maximum of 65535 and n at 6553, the
    // digit 5 passes, as (65535 - 5) / 10 is 6553, while 6 is refused, as (65535 - 6) / 10 is
    // 6552.
    if (n > (max - digit) / 10) return "number too large: at most " + std::to_string(max);
    n = n * 10 + digit;
  }
  out = n;
  return std::nullopt;
}

// Serves a single run: levels_ only grows, and build() is meant for levels that walk() has filled
// and finish() has checked.
class Parser {
 public:
  Parser(const Program& program, std::span<const std::string> words)
      : program_(program), words_(words) {
    // With the root pushed here and nothing ever popped, current() has a level at all times.
    push(program.root, std::string(program.root.name));
  }

  std::variant<std::any, ParseExit> run() {
    if (auto exit = walk()) return *exit;
    if (auto exit = finish()) return *exit;
    return build();
  }

 private:
  // May move the levels in memory, so a Level reference or a Found taken before this call must not
  // be used after it.
  void push(const CommandSpec& spec, std::string path) {
    Level level;
    level.spec = &spec;
    level.path = std::move(path);
    level.values.resize(spec.args.size());
    level.occurrences.resize(spec.args.size());
    levels_.push_back(std::move(level));
  }

  Level& current() { return levels_.back(); }

  // Shows the usage line of the deepest command entered so far, even when the argument at fault
  // belongs to the root.
  ParseExit usage_error(const std::string& message) {
    ParseExit exit;
    exit.code = kUsageErrorExit;
    exit.to_stdout = false;
    exit.text = "error: " + message + "\n\nUsage: " +
                usage_line(*current().spec, current().path) +
                "\n\nFor more information, try '--help'.\n";
    return exit;
  }

  // Leaves the exit code and the stream at the defaults of ParseExit; finish() overrides both when
  // help stands in for an error.
  ParseExit help(const CommandSpec& spec, const std::string& path, bool long_form) {
    ParseExit exit;
    exit.text = render_help(spec, help_context(path), long_form);
    return exit;
  }

  HelpContext help_context(const std::string& path) const {
    HelpContext context;
    context.path = path;
    context.globals = program_.root.args;
    return context;
  }

  ParseExit version() {
    ParseExit exit;
    exit.text = current().path + " " + std::string(program_.version) + "\n";
    return exit;
  }

  // Names an argument by level as well as index, because a global option given after a subcommand
  // is stored with the root.
  struct Found {
    Level* level = nullptr;
    std::size_t index = 0;
  };

  // A short_name of 0 means a search by long name. The current command comes first, so its own
  // option hides a global one of the same name; then the root's global options are tried. Options
  // of groups in between are not found.
  std::optional<Found> find_option(std::string_view long_name, char short_name) {
    auto search = [&](Level& level, bool globals_only) -> std::optional<Found> {
      const auto& args = level.spec->args;
      for (std::size_t i = 0; i < args.size(); ++i) {
        const ArgSpec& a = args[i];
        if (a.positional || (globals_only && !a.global)) continue;
        if ((short_name && a.short_name == short_name) ||
            (!short_name && a.long_name == long_name)) {
          return Found{&level, i};
        }
      }
      return std::nullopt;
    };
    if (auto own = search(current(), false)) return own;
    return search(levels_.front(), true);
  }

  // One occurrence of an option; `value` is set for options that take one.
  std::optional<ParseExit> occur(Found found, std::optional<std::string> value) {
    // The repeat check comes before the value is read, so a second use is reported as such even
    // when its value is bad too.
    const ArgSpec& a = found.level->spec->args[found.index];
    int& count = found.level->occurrences[found.index];
    if (count > 0 && !a.multiple) {
      return usage_error("the argument '" + arg_display(a) + "' cannot be used multiple times");
    }
    ++count;
    if (!a.takes_value()) {
      // A flag stores an empty value each time, so the number of values tells how often it was
      // given: -vvv leaves three if the flag may repeat.
      found.level->values[found.index].push_back({});
      return std::nullopt;
    }
    return add_value(*found.level, found.index, *value);
  }

  std::optional<ParseExit> add_value(Level& level, std::size_t index, const std::string& raw) {
    const ArgSpec& a = level.spec->args[index];
    std::vector<std::string> pieces;
    if (a.comma_split) {
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = raw.find(',', start);
        // At the last piece comma is npos, and substr clips the huge length to the end of the
        // text. "a,,b" gives "a", an empty piece and "b"; an empty text gives one empty piece.
        pieces.push_back(raw.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      pieces.push_back(raw);
    }
    for (std::string& piece : pieces) {
      auto parsed = read_value(a, std::move(piece));
      // Pieces before the bad one are already stored, which does no harm because the exit ends the
      // parse.
      if (!parsed) return std::move(parsed_error_);
      level.values[index].push_back(std::move(*parsed));
    }
    return std::nullopt;
  }

  // Checks a raw value against its kind. On failure it returns nothing and leaves the exit in
  // parsed_error_, to be taken at once. finish() sends defaults through here too, so they get the
  // same checks and conversions.
  std::optional<ParsedValue> read_value(const ArgSpec& a, std::string raw) {
    ParsedValue v;
    const std::string what = "'" + arg_display(a) + "'";
    // File names on POSIX are plain bytes, so a path may be something other than UTF-8; other
    // kinds may not.
    if (a.kind != ValueKind::path && !core::is_valid_utf8(raw)) {
      parsed_error_ = usage_error("invalid value '" + shown(raw) + "' for " + what +
                                  ": not valid UTF-8");
      return std::nullopt;
    }
    switch (a.kind) {
      case ValueKind::u16:
      case ValueKind::u32:
      case ValueKind::u64:
        if (auto reason = parse_unsigned(raw, max_of(a.kind), v.number)) {
          parsed_error_ = usage_error("invalid value '" + shown(raw) + "' for " + what + ": " +
                                      *reason);
          return std::nullopt;
        }
        break;
      case ValueKind::choice:
      case ValueKind::text:
        // Without a word list any text passes. With one the match is exact, letter case included,
        // and number becomes the position in the list: for the words "json" and "text", the value
        // "text" gives 1.
        if (!a.words.empty()) {
          const auto it = std::find_if(a.words.begin(), a.words.end(),
                                       [&](const Word& w) { return w.word == raw; });
          if (it == a.words.end()) {
            parsed_error_ = usage_error("invalid value '" + shown(raw) + "' for " + what +
                                        "\n  [possible values: " + words_list(a.words) + "]");
            return std::nullopt;
          }
          v.number = static_cast<std::uint64_t>(it - a.words.begin());
        }
        break;
      case ValueKind::path:
        // A quoted "~" reaches us as the shell left it: it is the home folder
        // here too, never a folder of that name in the working folder.
        if (!raw.empty() && raw.front() == '~') {
          auto expanded = core::fs::home_marker_read(std::filesystem::path(raw), core::fs::home_folder());
          if (!expanded) {
            parsed_error_ = usage_error("invalid value '" + shown(raw) + "' for " + what + ": " + expanded.error());
            return std::nullopt;
          }
          raw = expanded->string();
        }
        break;
      default:
        break;
    }
    // The text is kept beside the number as it was typed: "+7" has the number 7 and the text "+7".
    // For a path it is the expanded form.
    v.text = std::move(raw);
    return v;
  }

  // The value of an option that takes one: joined with "=" (`joined`), or
  // the next word unless that begins with a hyphen.
  std::optional<ParseExit> take_value(Found found, std::optional<std::string> joined,
                                      std::size_t& i) {
    const ArgSpec& a = found.level->spec->args[found.index];
    if (joined) return occur(found, std::move(joined));
    // A lone "-" is one character long and passes as a value, as does an empty word; "--" and "-5"
    // do not and need the form with "=".
    if (i + 1 < words_.size() && !(words_[i + 1].size() > 1 && words_[i + 1][0] == '-')) {
      // i is the index of the loop in walk(), so raising it here keeps the value from being read
      // again as a word of its own.
      ++i;
      ++current().words_seen;
      return occur(found, words_[i]);
    }
    std::string message = "a value is required for '" + arg_display(a) + "' but none was supplied";
    // The tip makes sense only when a word did follow and was refused for its hyphen, and when
    // there is a long name to join it to.
    if (i + 1 < words_.size() && !a.long_name.empty()) {
      message += "\n  tip: to pass '" + shown(words_[i + 1]) + "' as a value, use '--" +
                 a.long_name + "=" + shown(words_[i + 1]) + "'";
    }
    return usage_error(message);
  }

  std::optional<ParseExit> long_option(const std::string& word, std::size_t& i) {
    const std::size_t eq = word.find('=');
    // For "--name=x" eq is 6, so four characters from position 2 give "name". "--name=" yields a
    // joined value that is empty, which is not the same as no value.
    const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    std::optional<std::string> joined;
    if (eq != std::string::npos) joined = word.substr(eq + 1);
    // Answered at once, before finish() runs, so help can be had without the required arguments.
    // With a joined value the word goes through the ordinary lookup instead.
    if (name == "help" && !joined) return help(*current().spec, current().path, true);
    if (name == "version" && !joined) return version();
    const auto found = find_option(name, 0);
    if (!found) return usage_error("unexpected argument '--" + shown(name) + "' found");
    const ArgSpec& a = found->level->spec->args[found->index];
    if (!a.takes_value()) {
      if (joined) {
        return usage_error("unexpected value '" + shown(*joined) + "' for '" + arg_display(a) +
                           "' found; no more were expected");
      }
      return occur(*found, std::nullopt);
    }
    return take_value(*found, std::move(joined), i);
  }

  // Reads "-vn5" letter by letter: the flag v is counted, then n, if it takes a value, gets the
  // rest, "5". "-n=5" gives the same value, and a bare "-n" takes the next word.
  std::optional<ParseExit> short_cluster(const std::string& word, std::size_t& i) {
    for (std::size_t k = 1; k < word.size(); ++k) {
      const char c = word[k];
      if (c == 'h') return help(*current().spec, current().path, false);
      if (c == 'V') return version();
      const auto found = find_option({}, c);
      if (!found) {
        std::string flag = "-";
        flag += c;
        // The byte begins or continues a longer UTF-8 character, and alone it would show as a
        // replacement mark, so the rest of the word is shown.
        if (static_cast<unsigned char>(c) >= 0x80) flag = "-" + shown(word.substr(k));
        return usage_error("unexpected argument '" + flag + "' found");
      }
      const ArgSpec& a = found->level->spec->args[found->index];
      if (!a.takes_value()) {
        if (auto exit = occur(*found, std::nullopt)) return exit;
        continue;
      }
      std::string rest = word.substr(k + 1);
      if (!rest.empty() && rest.front() == '=') rest.erase(0, 1);
      // Tests the word and not rest, because "-n=" leaves rest empty and yet gives an empty value;
      // it must not swallow the next word.
      if (k + 1 < word.size()) return occur(*found, std::move(rest));
      return take_value(*found, std::nullopt, i);
    }
    return std::nullopt;
  }

  std::optional<ParseExit> positional(const std::string& word, bool after_separator) {
    Level& level = current();
    const auto& args = level.spec->args;
    // After "--" the first positional marked for it takes every word, however many come. A command
    // without one falls through to the ordinary positionals.
    if (after_separator) {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].positional && args[i].after_separator) {
          ++level.occurrences[i];
          return add_value(level, i, word);
        }
      }
    }
    std::size_t seen = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const ArgSpec& a = args[i];
      if (!a.positional || a.after_separator) continue;
      // Skips positionals already filled. With SRC and a repeatable FILE, the words a, b, c give a
      // to SRC, which moves next_positional to 1, then b and c to FILE, which never moves it on.
      if (seen++ < level.next_positional) continue;
      if (!a.multiple) ++level.next_positional;
      ++level.occurrences[i];
      return add_value(level, i, word);
    }
    return usage_error("unexpected argument '" + shown(word) + "' found");
  }

  // `help [COMMAND]...`: the long help of the command the words name.
  ParseExit help_subcommand(std::size_t first) {
    // Follows the spec tree without pushing levels, so an unknown name is reported with the usage
    // of the command where "help" was typed. With no further words that command's own help is
    // shown.
    const CommandSpec* spec = current().spec;
    std::string path = current().path;
    for (std::size_t i = first; i < words_.size(); ++i) {
      const auto it = std::find_if(spec->subcommands.begin(), spec->subcommands.end(),
                                   [&](const CommandSpec& s) { return s.name == words_[i]; });
      if (it == spec->subcommands.end()) {
        return usage_error("unrecognized subcommand '" + shown(words_[i]) + "'");
      }
      spec = &*it;
      path += " " + std::string(it->name);
    }
    return help(*spec, path, true);
  }

  std::optional<ParseExit> walk() {
    bool after_separator = false;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      const std::string& word = words_[i];
      // Counted before the word is looked at, so that a subcommand's name goes to its parent and
      // not to the new level.
      ++current().words_seen;
      const bool is_group = !current().spec->subcommands.empty();
      std::optional<ParseExit> exit;
      if (after_separator) {
        // A group takes no positionals, and after "--" a word is no longer read as a subcommand.
        if (is_group) return usage_error("unexpected argument '" + shown(word) + "' found");
        exit = positional(word, true);
      } else if (word == "--") {
        after_separator = true;
      } else if (word.size() > 2 && word.starts_with("--")) {
        exit = long_option(word, i);
      } else if (word.size() > 1 && word[0] == '-' && word != "--") {
        // A lone "-" does not come here; it goes on as a positional or, in a group, as a
        // subcommand name.
        exit = short_cluster(word, i);
      } else if (is_group) {
        // Reserved in groups only; in a command without subcommands "help" is an ordinary
        // positional.
        if (word == "help") return help_subcommand(i + 1);
        const auto& subs = current().spec->subcommands;
        const auto it = std::find_if(subs.begin(), subs.end(),
                                     [&](const CommandSpec& s) { return s.name == word; });
        if (it == subs.end()) return usage_error("unrecognized subcommand '" + shown(word) + "'");
        // Has to come before the push, after which current() is the child and no longer the
        // parent.
        current().child = static_cast<std::size_t>(it - subs.begin());
        push(*it, current().path + " " + std::string(it->name));
      } else {
        exit = positional(word, false);
      }
      if (exit) return exit;
    }
    return std::nullopt;
  }

  // True only for arguments given in the words; one that merely has a default does not count, nor
  // does an id this command lacks.
  bool present(const Level& level, std::string_view id) const {
    const auto& args = level.spec->args;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].id == id) return level.occurrences[i] > 0;
    }
    return false;
  }

  const ArgSpec* arg_by_id(const Level& level, std::string_view id) const {
    for (const ArgSpec& a : level.spec->args) {
      if (a.id == id) return &a;
    }
    return nullptr;
  }

  // Checks each level from the root down, in the order conflicts, missing arguments, defaults.
  // Ending on a group is an error in itself and is dealt with first.
  std::optional<ParseExit> finish() {
    Level& last = current();
    if (!last.spec->subcommands.empty()) {
      // A group named with nothing after it gets its short help, but with the usage error code and
      // not on standard output. After any other word, such as an option, the message below lists
      // the subcommands instead.
      if (last.words_seen == 0 || (levels_.size() == 1 && words_.empty())) {
        ParseExit exit = help(*last.spec, last.path, false);
        exit.code = kUsageErrorExit;
        exit.to_stdout = false;
        return exit;
      }
      std::string names;
      for (const CommandSpec& s : last.spec->subcommands) names += std::string(s.name) + ", ";
      return usage_error("'" + last.path + "' requires a subcommand but one was not provided\n" +
                         "  [subcommands: " + names + "help]");
    }
    for (Level& level : levels_) {
      const auto& args = level.spec->args;
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (level.occurrences[i] == 0) continue;
        // It is enough for one argument of a pair to name the other, since the list of every given
        // argument is tested. The lookup in the message cannot fail, because present() has just
        // found the id.
        for (std::string_view other : args[i].conflicts) {
          if (present(level, other)) {
            return usage_error("the argument '" + arg_display(args[i]) + "' cannot be used with '" +
                               arg_display(*arg_by_id(level, other)) + "'");
          }
        }
      }
      std::vector<std::string> missing;
      auto note_missing = [&](const ArgSpec& a) {
        const std::string shown_name = arg_display(a);
        // Two given arguments may need the same third one, which should be listed once.
        if (std::find(missing.begin(), missing.end(), shown_name) == missing.end()) {
          missing.push_back(shown_name);
        }
      };
      for (std::size_t pass = 0; pass < 2; ++pass) {  // options first, as the usage line
        for (std::size_t i = 0; i < args.size(); ++i) {
          const ArgSpec& a = args[i];
          if (a.positional != (pass == 1)) continue;
          if (level.occurrences[i] > 0) {
            // A given argument brings its own needs, even for arguments that are not required by
            // themselves. The ids must name arguments of the same command, as the lookup result is
            // dereferenced.
            for (std::string_view needed : a.requires_ids) {
              if (!present(level, needed)) note_missing(*arg_by_id(level, needed));
            }
            continue;
          }
          // One present argument from the list is enough to lift the requirement.
          const bool excused = std::any_of(a.required_unless.begin(), a.required_unless.end(),
                                           [&](std::string_view id) { return present(level, id); });
          if (a.required && !excused) note_missing(a);
        }
      }
      if (!missing.empty()) {
        std::string message = "the following required arguments were not provided:";
        for (const std::string& m : missing) message += "\n  " + m;
        return usage_error(message);
      }
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (level.occurrences[i] == 0 && args[i].default_text) {
          // Goes past add_value(), so a default stays a single value even if it holds commas, and
          // occurrences stays 0.
          auto parsed = read_value(args[i], std::string(*args[i].default_text));
          if (parsed) level.values[i].push_back(std::move(*parsed));
        }
      }
    }
    return std::nullopt;
  }

  std::any build() {
    std::any value;
    std::size_t child_index = 0;
    // From the deepest level to the root: the deepest is built with an empty any and index 0, and
    // each parent then gets its child's value together with the child's index among its
    // subcommands. Every level but the last has its child set, so the dereference holds.
    for (std::size_t k = levels_.size(); k-- > 0;) {
      const Level& level = levels_[k];
      value = level.spec->build(*level.spec, level.values, child_index, std::move(value));
      if (k > 0) child_index = *levels_[k - 1].child;
    }
    return value;
  }

  const Program& program_;
  std::span<const std::string> words_;
  std::vector<Level> levels_;
  // Carries the exit out of read_value(), whose return type has no room for it; it has meaning
  // only right after that call returned nothing.
  ParseExit parsed_error_;
};

}  // namespace

// The words must not include the program's own name: the first one is already read as an option or
// subcommand, and the name in messages comes from the root spec.
std::variant<std::any, ParseExit> parse_words(const Program& program,
                                              std::span<const std::string> words) {
  return Parser(program, words).run();
}

}  // namespace quarnel::cli
