/*
 * Turns the declaration of one command into its usage line and its help text. Each argument,
 * subcommand and built-in flag first becomes an Entry that carries both its one-line and its long
 * description. render_help gathers these into lists, and a section writer then takes the form it
 * needs. All writers append to one string and put the blank line before their own heading, so a
 * section without entries leaves no gap.
 */
#include "cli/help.h"

#include <algorithm>
#include <vector>

#include "core/text/unicode.h"

namespace quarnel::cli {
namespace {

// Widths count Unicode scalar values, so "…" and accented help texts align.
std::size_t width_of(std::string_view text) { return core::text::scalar_count(text); }

std::string positional_spec(const ArgSpec& a) {
  std::string s = a.required ? "<" + a.value_name + ">" : "[" + a.value_name + "]";
  if (a.multiple) s += "...";
  return s;
}

std::string option_spec(const ArgSpec& a) {
  // Both branches are six columns wide ("  -o, " or six spaces), so "--" starts in the same column
  // with or without a short name.
  std::string s = a.short_name ? std::string("  -") + a.short_name + ", " : std::string(6, ' ');
  s += "--" + a.long_name;
  if (a.takes_value()) s += " <" + a.value_name + ">";
  if (a.kind == ValueKind::count) s += "...";
  return s;
}

std::string joined_words(const ArgSpec& a) {
  std::string s;
  for (const Word& w : a.words) {
    if (!s.empty()) s += ", ";
    s += w.word;
  }
  return s;
}

bool words_have_help(const ArgSpec& a) {
  return std::any_of(a.words.begin(), a.words.end(),
                     [](const Word& w) { return !w.help.empty(); });
}

// The spec includes its own leading indentation, which therefore counts towards the column width;
// the section writers add none to it.
struct Entry {
  std::string spec;
  std::string short_text;               // the one-line description of -h
  std::vector<std::string> long_lines;  // the lines under the entry in --help
};

Entry arg_entry(const ArgSpec& a) {
  Entry e;
  e.spec = a.positional ? "  " + positional_spec(a) : option_spec(a);
  std::string extra;
  if (a.default_text && !a.default_text->empty()) {
    extra += " [default: " + std::string(*a.default_text) + "]";
  }
  if (!a.words.empty()) extra += " [possible values: " + joined_words(a) + "]";
  e.short_text = std::string(a.help_text);
  // Each part of extra starts with a space to set it off from the help text. Without help text
  // that space has to go: " [default: 8]" becomes "[default: 8]".
  if (!extra.empty()) e.short_text = e.short_text.empty() ? extra.substr(1) : e.short_text + extra;

  if (!a.help_text.empty()) e.long_lines.emplace_back(a.help_text);
  std::vector<std::string> tail;
  if (a.default_text && !a.default_text->empty()) {
    tail.push_back("[default: " + std::string(*a.default_text) + "]");
  }
  // One word with help is enough to give every word its own line; a word without help then shows
  // as a bare "- word".
  if (!a.words.empty() && words_have_help(a)) {
    tail.emplace_back("Possible values:");
    for (const Word& w : a.words) {
      tail.push_back("- " + std::string(w.word) + (w.help.empty() ? "" : ": " + std::string(w.help)));
    }
  } else if (!a.words.empty()) {
    tail.push_back("[possible values: " + joined_words(a) + "]");
  }
  // The empty string becomes a blank line between the help text and the notes, and is added only
  // when both are there.
  if (!tail.empty() && !e.long_lines.empty()) e.long_lines.emplace_back();
  e.long_lines.insert(e.long_lines.end(), tail.begin(), tail.end());
  return e;
}

Entry fixed_entry(std::string spec, std::string_view text) {
  Entry e;
  e.spec = std::move(spec);
  e.short_text = std::string(text);
  if (!text.empty()) e.long_lines.emplace_back(text);
  return e;
}

void append_trimmed(std::string& out, std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out += line;
  out += '\n';
}

void append_short_section(std::string& out, std::string_view heading,
                          const std::vector<Entry>& entries) {
  if (entries.empty()) return;
  out += '\n';
  out += heading;
  out += ":\n";
  std::size_t width = 0;
  // The widest spec has to be known before any row is written. It also keeps the unsigned
  // subtraction below from wrapping: with a width of 10, a spec of 7 gets 10 - 7 + 2 = 5 spaces.
  for (const Entry& e : entries) width = std::max(width, width_of(e.spec));
  for (const Entry& e : entries) {
    std::string line = e.spec;
    if (!e.short_text.empty()) {
      line += std::string(width - width_of(e.spec) + 2, ' ');
      line += e.short_text;
    }
    append_trimmed(out, std::move(line));
  }
}

void append_long_section(std::string& out, std::string_view heading,
                         const std::vector<Entry>& entries) {
  if (entries.empty()) return;
  out += '\n';
  out += heading;
  out += ":\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += '\n';
    append_trimmed(out, entries[i].spec);
    for (const std::string& line : entries[i].long_lines) {
      // Empty lines skip the indentation, and the others are set ten columns in.
      append_trimmed(out, line.empty() ? std::string() : std::string(10, ' ') + line);
    }
  }
}

}  // namespace

// Unlike positional_spec, this puts an optional positional in angle brackets too, so square
// brackets appear only in the usage line and the help sections.
std::string arg_display(const ArgSpec& a) {
  if (a.positional) return "<" + a.value_name + ">" + (a.multiple ? "..." : "");
  std::string s = "--" + a.long_name;
  if (a.takes_value()) s += " <" + a.value_name + ">";
  if (a.kind == ValueKind::count) s += "...";
  return s;
}

std::string usage_line(const CommandSpec& command, std::string_view path) {
  std::string s(path);
  s += " [OPTIONS]";
  // Two passes put required options ahead of all positionals, whatever the order of declaration.
  // Optional options are covered by "[OPTIONS]".
  for (const ArgSpec& a : command.args) {
    if (!a.positional && a.required) s += " " + arg_display(a);
  }
  for (const ArgSpec& a : command.args) {
    if (!a.positional) continue;
    // An argument after the separator shows as optional and repeatable, whatever its required and
    // multiple flags say.
    if (a.after_separator) {
      s += " [-- <" + a.value_name + ">...]";
    } else {
      s += " " + positional_spec(a);
    }
  }
  if (!command.subcommands.empty()) s += " <COMMAND>";
  return s;
}

std::string render_help(const CommandSpec& command, const HelpContext& context, bool long_form) {
  std::string out;
  // The long form falls back to the short about text when the command has no long one.
  const std::string_view about =
      long_form && !command.long_about.empty() ? command.long_about : command.about;
  if (!about.empty()) {
    out += about;
    out += "\n\n";
  }
  out += "Usage: " + usage_line(command, context.path) + "\n";

  std::vector<Entry> commands;
  for (const CommandSpec& sub : command.subcommands) {
    commands.push_back(fixed_entry("  " + std::string(sub.name), sub.about));
  }
  if (!command.subcommands.empty() && context.help_subcommand) {
    commands.push_back(fixed_entry("  help", kHelpSubcommandAbout));
  }
  std::vector<Entry> positionals;
  std::vector<Entry> options;
  for (const ArgSpec& a : command.args) {
    (a.positional ? positionals : options).push_back(arg_entry(a));
  }
  for (const ArgSpec& g : context.globals) {
    // A command's own argument hides the global with the same id, so that an option isn't listed
    // twice. Ids are compared, not option names.
    const bool own = std::any_of(command.args.begin(), command.args.end(),
                                 [&](const ArgSpec& a) { return a.id == g.id; });
    if (!own) options.push_back(arg_entry(g));
  }
  // Added after the command's own options and the globals, so the Options section always has at
  // least this row.
  options.push_back(fixed_entry("  -h, --help", long_form ? "Print help (see a summary with '-h')"
                                                          : "Print help (see more with '--help')"));
  if (context.version) options.push_back(fixed_entry("  -V, --version", "Print version"));

  // Commands keep their one-line form in the long help too.
  append_short_section(out, "Commands", commands);
  if (long_form) {
    append_long_section(out, "Arguments", positionals);
    append_long_section(out, "Options", options);
  } else {
    append_short_section(out, "Arguments", positionals);
    append_short_section(out, "Options", options);
  }
  if (!command.after_help.empty()) {
    out += '\n';
    out += command.after_help;
    out += '\n';
  }
  return out;
}

}  // namespace quarnel::cli
