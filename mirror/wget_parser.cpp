/*
 * Turns the words of a wget command line into mirror options, or into the first configuration
 * error met. A word loop sorts words into URLs and options. Both option handlers look names up in
 * one table and pass the table's full name, plus a value if there is one, to apply_wget_option.
 * They share the loop's read position with it, because an option may take the following word as
 * its value. Once the words are used up, the loop requires a URL and confines the output
 * directory, so those two checks see the final options.
 */
#include "mirror/wget_parser.h"

namespace quarnel::mirror {

namespace {

using core::CoreError;

// The returned failure converts to WgetStatus as well as to the Result of the option lookup, so
// both report errors through it.
core::Failure<CoreError> config_error(std::string message) {
  return core::fail(CoreError::config(std::move(message)));
}

}  // namespace

// The table is built on the first call and lives until the program ends, so pointers to its
// entries and the name views in copied entries stay valid.
const std::vector<WgetOption>& wget_option_table() {
  // Keep names and letters unique: an exact long name takes the first match, while the short
  // letter search keeps the last one. The letter 'n' can't be given to an entry, since
  // short_cluster treats it as the start of a pair before it looks here.
  static const std::vector<WgetOption> table = {
      {"recursive", 'r', false},
      {"level", 'l', true},
      {"mirror", 'm', false},
      {"page-requisites", 'p', false},
      {"convert-links", 'k', false},
      {"backup-converted", 'K', false},
      {"adjust-extension", 'E', false},
      {"html-extension", 0, false},
      {"no-parent", 0, false},
      {"span-hosts", 'H', false},
      {"domains", 'D', true},
      {"exclude-domains", 0, true},
      {"accept", 'A', true},
      {"reject", 'R', true},
      {"accept-regex", 0, true},
      {"reject-regex", 0, true},
      {"regex-type", 0, true},
      {"include-directories", 'I', true},
      {"exclude-directories", 'X', true},
      {"ignore-case", 0, false},
      {"follow-tags", 0, true},
      {"ignore-tags", 0, true},
      {"no-host-directories", 0, false},
      {"no-directories", 0, false},
      {"force-directories", 'x', false},
      {"cut-dirs", 0, true},
      {"directory-prefix", 'P', true},
      {"restrict-file-names", 0, true},
      {"default-page", 0, true},
      {"wait", 'w', true},
      {"waitretry", 0, true},
      {"random-wait", 0, false},
      {"limit-rate", 0, true},
      {"quota", 'Q', true},
      {"tries", 't', true},
      {"timeout", 'T', true},
      {"read-timeout", 0, true},
      {"connect-timeout", 0, true},
      {"dns-timeout", 0, true},
      {"user-agent", 'U', true},
      {"header", 0, true},
      {"referer", 0, true},
      {"load-cookies", 0, true},
      {"save-cookies", 0, true},
      {"keep-session-cookies", 0, false},
      {"no-cookies", 0, false},
      {"http-user", 0, true},
      {"http-password", 0, true},
      {"user", 0, true},
      {"password", 0, true},
      {"no-proxy", 0, false},
      {"no-check-certificate", 0, false},
      {"timestamping", 'N', false},
      {"continue", 'c', false},
      {"no-clobber", 0, false},
      {"save-headers", 0, false},
      {"content-on-error", 0, false},
      {"max-redirect", 0, true},
      {"execute", 'e', true},
      {"relative", 'L', false},
      {"input-file", 'i', true},
      {"force-html", 'F', false},
      {"base", 'B', true},
      {"quiet", 'q', false},
      {"no-verbose", 0, false},
      {"verbose", 'v', false},
      {"debug", 'd', false},
      {"server-response", 'S', false},
      {"progress", 0, true},
      {"show-progress", 0, false},
      {"output-file", 'o', true},
      {"append-output", 'a', true},
      {"background", 'b', false},
      {"no-hsts", 0, false},
      {"hsts-file", 0, true},
      {"inet4-only", '4', false},
      {"inet6-only", '6', false},
      {"prefer-family", 0, true},
      {"retry-connrefused", 0, false},
      {"no-http-keep-alive", 0, false},
      {"no-cache", 0, false},
      {"no-dns-cache", 0, false},
      {"no-if-modified-since", 0, false},
      {"no-remove-listing", 0, false},
      {"compression", 0, true},
      {"trust-server-names", 0, false},
      {"content-disposition", 0, false},
      {"ignore-length", 0, false},
      {"strict-comments", 0, false},
      {"secure-protocol", 0, true},
      {"ca-certificate", 0, true},
      {"ca-directory", 0, true},
      {"certificate", 0, true},
      {"private-key", 0, true},
      {"report-speed", 0, true},
      {"unlink", 0, false},
      {"use-server-timestamps", 0, false},
      {"no-use-server-timestamps", 0, false},
      {"protocol-directories", 0, false},
      {"max-file-size", 0, true},
      {"backups", 0, true},
      {"spider", 0, false},
      {"output-document", 'O', true},
      {"post-data", 0, true},
      {"post-file", 0, true},
      {"method", 0, true},
      {"body-data", 0, true},
      {"body-file", 0, true},
      {"delete-after", 0, false},
      {"no-clobber-dirs", 0, false},
  };
  return table;
}

core::Result<WgetOption, CoreError> resolve_long_option(std::string_view typed) {
  const std::vector<WgetOption>& table = wget_option_table();
  // Exact names go first because some are prefixes of others: "user" also begins "user-agent", and
  // "no-clobber" begins "no-clobber-dirs". With the prefix pass alone these would be ambiguous.
  for (const WgetOption& option : table) {
    if (option.name == typed) return option;
  }
  std::vector<const WgetOption*> candidates;
  for (const WgetOption& option : table) {
    if (option.name.starts_with(typed)) candidates.push_back(&option);
  }
  // "lev" fits only "level" and resolves to it, while "e" fits three entries and fails with their
  // names.
  if (candidates.size() == 1) return *candidates.front();
  if (candidates.empty()) return config_error("unknown option --" + std::string(typed));
  std::string names;
  for (const WgetOption* option : candidates) {
    if (!names.empty()) names += ", ";
    names += option->name;
  }
  return config_error("option --" + std::string(typed) + " is ambiguous (" + names + ")");
}

// Expects the full table name, not the text as typed. It clears just the one field: after "-m
// --no-mirror" the recursion, timestamping and level that -m set remain.
WgetStatus negate_wget_flag(MirrorOptions& o, std::string_view name) {
  if (name == "mirror")
    o.mirror = false;
  else if (name == "recursive")
    o.recursive = false;
  else if (name == "continue")
    o.continue_download = false;
  else if (name == "relative")
    o.relative_only = false;
  else if (name == "span-hosts")
    o.span_hosts = false;
  else if (name == "ignore-case")
    o.ignore_case = false;
  else if (name == "random-wait")
    o.random_wait = false;
  else if (name == "timestamping")
    o.timestamping = false;
  else if (name == "save-headers")
    o.save_headers = false;
  else if (name == "convert-links")
    o.convert_links = false;
  else if (name == "html-extension" || name == "adjust-extension")
    o.adjust_extension = false;
  else if (name == "page-requisites")
    o.page_requisites = false;
  else if (name == "content-on-error")
    o.content_on_error = false;
  else if (name == "backup-converted")
    o.backup_converted = false;
  else if (name == "quiet" || name == "debug" || name == "show-progress" ||
           name == "server-response") {
    // accepted without effect or warning
  } else {
    // Switches without a branch above end here, so "--no-unlink" gets this message although
    // "unlink" is a known option.
    return config_error("--no-" + std::string(name) + " is not supported");
  }
  return {};
}

namespace {

// Holds references to the words and the confinement, so it must not outlive the call that supplied
// them. The flags are built up in place as words are read.
struct WordLoop {
  const std::vector<std::string>& words;
  // Index of the first unread word. An option that takes its value from the next word moves it on,
  // so run() doesn't see that word again.
  std::size_t next = 0;
  const WgetConfinement& confinement;
  WgetFlags flags;

  bool more() const { return next < words.size(); }

  WgetStatus long_option(std::string_view text) {
    // Only the first '=' separates name and value: "accept=a,b=c" gives the name "accept" and the
    // value "a,b=c".
    const std::size_t equals = text.find('=');
    const std::string_view typed = text.substr(0, equals);
    // Kept optional so that "--directory-prefix=" (an empty value) differs from
    // "--directory-prefix" (the value is the next word).
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) attached = text.substr(equals + 1);
    auto resolved = resolve_long_option(typed);
    if (!resolved) {
      // The "no-" reading is tried only after the name as typed has failed, because entries such
      // as "no-parent" are options of their own. The rest may be a prefix too: "no-span" becomes
      // "span", which resolves to "span-hosts".
      if (typed.size() >= 3 && typed.starts_with("no-")) {
        auto positive = resolve_long_option(typed.substr(3));
        // Options with a value have no negated form. "--no-level" therefore falls through to the
        // first lookup's error, which names the option as typed.
        if (positive && !positive->takes_value) {
          return negate_wget_flag(flags.options, positive->name);
        }
      }
      return core::fail(std::move(resolved).error());
    }
    const WgetOption option = *resolved;
    if (option.takes_value) {
      if (!attached) {
        if (!more()) {
          return config_error("option --" + std::string(option.name) + " requires a value");
        }
        // The next word is taken whatever it looks like: in "--level -r" the "-r" becomes the
        // level and is rejected as a number.
        attached = words[next++];
      }
      return apply_wget_option(flags, option.name, attached, confinement);
    }
    if (attached) {
      return config_error("option --" + std::string(option.name) + " does not take a value");
    }
    return apply_wget_option(flags, option.name, std::nullopt, confinement);
  }

  // Reads letters from left to right until one takes a value. "-rkp" is three switches, while in
  // "-rl 3" the 'l' ends the cluster and takes the next word.
  WgetStatus short_cluster(std::string_view letters) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char letter = letters[i];
      if (letter == 'n') {
        if (i + 1 >= letters.size()) {
          return config_error("-n requires a letter (-nc, -nd, -nH, -np, -nv)");
        }
        // The pair uses up two letters, so "-nHcd" reads as -nH, -c and -d.
        const char pair = letters[++i];
        std::string_view name;
        switch (pair) {
          case 'H': name = "no-host-directories"; break;
          case 'c': name = "no-clobber"; break;
          case 'd': name = "no-directories"; break;
          case 'p': name = "no-parent"; break;
          case 'v': name = "no-verbose"; break;
          default: return config_error(std::string("unknown option -n") + pair);
        }
        if (auto applied = apply_wget_option(flags, name, std::nullopt, confinement); !applied) {
          return applied;
        }
        continue;
      }
      const WgetOption* found = nullptr;
      for (const WgetOption& option : wget_option_table()) {
        if (option.short_letter == letter) found = &option;
      }
      if (!found) return config_error(std::string("unknown option -") + letter);
      if (!found->takes_value) {
        if (auto applied = apply_wget_option(flags, found->name, std::nullopt, confinement);
            !applied) {
          return applied;
        }
        continue;
      }
      // Whatever follows the letter is its value, so "-l5" gives "5". For the last letter i + 1
      // equals the size, which substr accepts and answers with an empty view.
      std::string_view value = letters.substr(i + 1);
      if (value.empty()) {
        if (!more()) return config_error(std::string("option -") + letter + " requires a value");
        value = words[next++];
      }
      // Returns rather than continues, since the remaining letters, if there were any, were the
      // value.
      return apply_wget_option(flags, found->name, value, confinement);
    }
    return {};
  }

  WgetStatus run() {
    // Only the first word can be the program name, and the match is case-sensitive:
    // "/usr/bin/wget" is skipped, "WGET" and "wget.exe" are kept as URLs.
    if (!words.empty() &&
        (words[0] == "wget" || (words[0].size() > 4 && words[0].ends_with("/wget")))) {
      next = 1;
    }
    bool only_urls = false;
    while (more()) {
      const std::string& word = words[next++];
      // The empty test must come before front(), which needs at least one character. Once
      // only_urls is set, a further "--" is a URL as well.
      if (only_urls || word.empty() || word == "-" || word.front() != '-') {
        flags.options.urls.push_back(word);
      } else if (word == "--") {
        only_urls = true;
      } else if (word.starts_with("--")) {
        if (auto applied = long_option(std::string_view(word).substr(2)); !applied) return applied;
      } else {
        if (auto applied = short_cluster(std::string_view(word).substr(1)); !applied)
          return applied;
      }
    }
    // Tested after the loop because URLs may stand before, between or after options. A failing
    // option is thus reported ahead of a missing URL.
    if (flags.options.urls.empty()) return config_error("no URL given");
    // Without -P the folder stays "." for the caller to place inside the
    // allowed folder (the mirror jobs give each job its own folder there;
    // the allowed folder itself would mix the files and state of jobs).
    const std::filesystem::path prefix = flags.options.directory_prefix.lexically_normal();
    if (confinement.output_folder && !prefix.empty() && prefix != "." && prefix != "./") {
      // The confined path replaces the typed one, so callers read the result from
      // directory_prefix. If confinement fails, the whole parse fails.
      auto folder = confine_path("directory-prefix", flags.options.directory_prefix,
                                 confinement.output_folder);
      if (!folder) return core::fail(std::move(folder).error());
      flags.options.directory_prefix = std::move(*folder);
    }
    return {};
  }
};

}  // namespace

core::Result<WgetFlags, CoreError> parse_wget_flags(const std::vector<std::string>& words,
                                                    const WgetConfinement& confinement) {
  // Aggregate initialization follows the declaration order of WordLoop's members, so reordering
  // them means changing this list.
  WordLoop loop{words, 0, confinement, {}};
  if (auto ran = loop.run(); !ran) return core::fail(std::move(ran).error());
  // A member of a local isn't moved implicitly on return; without std::move the flags would be
  // copied.
  return std::move(loop.flags);
}

}  // namespace quarnel::mirror
