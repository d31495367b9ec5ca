// Text, pattern, JSON and date functions of the script API.
#include <re2/re2.h>
#include <unicode/uchar.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/json/json.h"
#include "core/text/regex_matches.h"
#include "core/text/regex_replace.h"
#include "core/text/unicode.h"
#include "plugins/api/json_values.h"
#include "plugins/api/script_api.h"
#include "plugins/rhai/format.h"
#include "plugins/rhai/utf8.h"

namespace quarnel::plugins {

using rhai::kAnyType;
using rhai::kArray;
using rhai::kString;
using rhai::NativeContext;
using rhai::Value;
using Args = std::span<Value>;

namespace {

// The patterns this thread used last, by the script string that held each:
// a hook matching a few patterns against every link of every page would
// otherwise take the state's lock and hash the pattern's text at each call.
struct RecentPatterns {
  struct Entry {
    const PluginState* state = nullptr;
    std::size_t max_bytes = 0;
    // The address of the script's string, used for comparison only and never followed. An address
    // can be used again for another string, which is why the text is kept and compared as well.
    const void* object = nullptr;
    std::string text;
    // Null until the entry is filled. An unfilled entry also has a null state, which matches no
    // caller, so a hit has a pattern to return.
    std::shared_ptr<const re2::RE2> re;
  };
  std::array<Entry, 8> entries;
  // The slot the next miss overwrites. It goes round the array, so a ninth pattern replaces the
  // first, however often that one was used.
  std::size_t next = 0;
};

// Finds the compiled form of a script's pattern, first in the thread's table and then through the
// state. On a hit holder stays empty and the table owns the pattern; on a miss both own it. The
// reference should be used up before another lookup on this thread, which may replace the entry.
const re2::RE2& pattern_of(NativeContext& ctx, PluginState& state, const Value& pattern,
                           std::shared_ptr<const re2::RE2>& holder) {
  thread_local RecentPatterns recent;
  const std::string_view text = pattern.string_view();
  for (const RecentPatterns::Entry& e : recent.entries) {
    // The address is compared first and the text last, so entries for other strings cost little.
    // Equal text held by another string object is a miss here and goes to the state.
    if (e.object == pattern.heap() && e.state == &state && e.max_bytes == state.limits().max_regex_bytes &&
        e.text == text) {
      return *e.re;
    }
  }
  auto compiled = state.regex(text);
  // fail does not return, so the lines below run only with a compiled pattern.
  if (!compiled) ctx.fail(compiled.error());
  holder = std::move(*compiled);
  RecentPatterns::Entry& slot = recent.entries[recent.next];
  recent.next = (recent.next + 1) % recent.entries.size();
  slot = {&state, state.limits().max_regex_bytes, pattern.heap(), std::string(text), holder};
  return *holder;
}

// Borrows the text without copying it, so the string must outlive the match.
re2::StringPiece piece(std::string_view s) {
  return re2::StringPiece(s.data(), s.size());
}

// Splits at runs of Unicode white space; calls `piece(text)` per piece.
template <class F>
void for_each_piece(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size()) {
      // The character is decoded through a separate index, so that i stays on the first character
      // that is not white space and the piece starts there.
      std::size_t next = i;
      if (!core::text::is_white_space(rhai::decode_utf8(text, next))) break;
      i = next;
    }
    // Without this, trailing white space would end in a call with an empty piece. As it stands, "
    // a  b " gives "a" and "b" only.
    if (i >= text.size()) break;
    const std::size_t start = i;
    while (i < text.size()) {
      std::size_t next = i;
      if (core::text::is_white_space(rhai::decode_utf8(text, next))) break;
      i = next;
    }
    f(text.substr(start, i - start));
  }
}

bool has_letter_or_number(std::string_view word) {
  // There is no step in the loop header because decode_utf8 moves i past each character.
  for (std::size_t i = 0; i < word.size();) {
    const UChar32 c = static_cast<UChar32>(rhai::decode_utf8(word, i));
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) return true;
  }
  return false;
}

// The deepest nesting of arrays and objects in JSON text, counted without
// parsing (strings skipped), so that a hostile text is refused early.
std::size_t json_nesting(std::string_view text) {
  // Brackets are counted without matching their kinds, as faulty syntax is left to the parser. For
  // [[1],{}] the depth goes 1, 2, 1, 2, 1, 0, and the result is 2.
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string and the brackets after
        // it are not counted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Depth is raised before the comparison, so a single [ already counts as one level.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth is unsigned: a stray closing bracket at zero would wrap it to a huge number,
      // hence the guard.
      --depth;
    }
  }
  return deepest;
}

std::tm utc_now() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  // gmtime_r writes to the caller's struct, where gmtime would use a buffer shared between
  // threads.
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

void register_text_functions(rhai::Engine& engine, const std::shared_ptr<PluginState>& state) {
  // These limits are read once here and copied into the functions, while the regex functions also
  // share ownership of the state and so keep it alive as long as they exist.
  const std::size_t max_string = state->limits().max_string_size;
  const std::size_t max_array = state->limits().max_array_size;

  engine.register_fn("regex_match", {kString, kString}, [state](NativeContext& ctx, Args a) {
    std::shared_ptr<const re2::RE2> holder;
    const re2::RE2& re = pattern_of(ctx, *state, a[1], holder);
    // PartialMatch looks for the pattern anywhere in the text; a script that wants the whole text
    // matched has to anchor it with ^ and $.
    return Value::boolean(re2::RE2::PartialMatch(piece(a[0].string_view()), re));
  });
  engine.register_fn("regex_find_all", {kString, kString}, [state, max_array](NativeContext& ctx, Args a) {
    std::shared_ptr<const re2::RE2> holder;
    const re2::RE2& re = pattern_of(ctx, *state, a[1], holder);
    std::vector<Value> out;
    core::text::for_each_match(a[0].string_view(), re, 1, [&](std::span<const std::string_view> groups) {
      // A full array ends the search without an error, so the script gets the first max_array
      // matches.
      if (out.size() >= max_array) return false;
      out.push_back(Value::string(groups[0]));
      return true;
    });
    return Value::array(std::move(out));
  });
  engine.register_fn("regex_captures", {kString, kString}, [state](NativeContext& ctx, Args a) {
    std::shared_ptr<const re2::RE2> holder;
    const re2::RE2& re = pattern_of(ctx, *state, a[1], holder);
    const std::string_view text = a[0].string_view();
    // One more than the pattern's groups, as slot 0 is the whole match. For (a)|(b) on "b" the
    // three slots give ["b", (), "b"].
    const int n = re.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(n));
    std::vector<Value> out;
    if (!re.Match(piece(text), 0, text.size(), re2::RE2::UNANCHORED, groups.data(), n)) {
      return Value::array(std::move(out));
    }
    for (const re2::StringPiece& g : groups) {
      // RE2 leaves a null pointer for a group that took no part in the match, which becomes unit;
      // a group that matched nothing has a pointer and becomes an empty string.
      out.push_back(g.data() ? Value::string(std::string_view(g.data(), g.size())) : Value());
    }
    return Value::array(std::move(out));
  });
  engine.register_fn("regex_replace", {kString, kString, kString}, [state, max_string](NativeContext& ctx, Args a) {
    std::shared_ptr<const re2::RE2> holder;
    const re2::RE2& re = pattern_of(ctx, *state, a[1], holder);
    std::string out = core::text::replace_all(a[0].string_view(), re, a[2].string_view());
    if (out.size() > max_string) ctx.fail("result of regex_replace exceeds the string size limit");
    return Value::string(std::move(out));
  });
  engine.register_fn("contains_ci", {kString, kString}, [](NativeContext&, Args a) {
    return Value::boolean(core::text::to_lower(a[0].string_view()).find(core::text::to_lower(a[1].string_view())) !=
                          std::string::npos);
  });
  engine.register_fn("starts_with_ci", {kString, kString}, [](NativeContext&, Args a) {
    return Value::boolean(core::text::to_lower(a[0].string_view()).starts_with(core::text::to_lower(a[1].string_view())));
  });
  engine.register_fn("ends_with_ci", {kString, kString}, [](NativeContext&, Args a) {
    return Value::boolean(core::text::to_lower(a[0].string_view()).ends_with(core::text::to_lower(a[1].string_view())));
  });
  engine.register_fn("contains_any_ci", {kString, kArray}, [](NativeContext&, Args a) {
    const std::string text = core::text::to_lower(a[0].string_view());
    for (const Value& needle : a[1].arr().items) {
      // An item can be a shared cell around the value, so it is unwrapped before its type is
      // tested.
      const Value& v = needle.is_shared() ? needle.shared().value : needle;
      // Items that are not strings are passed over rather than refused.
      if (!v.is_string()) continue;
      if (text.find(core::text::to_lower(v.string_view())) != std::string::npos) return Value::boolean(true);
    }
    return Value::boolean(false);
  });
  engine.register_fn("count_words", {kString}, [](NativeContext&, Args a) {
    std::int64_t n = 0;
    // Adds 1 or 0 per piece, so "a - b" has three pieces but counts as two words.
    for_each_piece(a[0].string_view(), [&](std::string_view word) { n += has_letter_or_number(word); });
    return Value::integer(n);
  });
  engine.register_fn("join", {kArray, kString}, [max_string](NativeContext& ctx, Args a) {
    std::string out;
    // A flag rather than a test for empty output: joining ["", "a"] with "," has to give ",a",
    // though nothing has been written after the first item.
    bool first = true;
    for (const Value& item : a[0].arr().items) {
      if (!first) out += a[1].string_view();
      first = false;
      // The size is tested after each item, so a long array fails at the item that passes the
      // limit and not after the whole text is built.
      if (!rhai::append_display(out, item, max_string) || out.size() > max_string) {
        ctx.fail("result of join exceeds the string size limit");
      }
    }
    return Value::string(std::move(out));
  });
  engine.register_fn("normalize_space", {kString}, [](NativeContext&, Args a) {
    std::string out;
    for_each_piece(a[0].string_view(), [&](std::string_view word) {
      // Testing the output is enough here, because pieces are never empty.
      if (!out.empty()) out.push_back(' ');
      out += word;
    });
    return Value::string(std::move(out));
  });
  engine.register_fn("json_parse", {kString}, [](NativeContext& ctx, Args a) {
    const std::string_view text = a[0].string_view();
    if (json_nesting(text) > static_cast<std::size_t>(kMaxJsonNesting)) {
      ctx.fail("invalid JSON: arrays and objects nest deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    }
    auto parsed = core::json::parse(text);
    if (!parsed) ctx.fail("invalid JSON: " + parsed.error().to_string());
    return from_json_value(*parsed, ctx);
  });
  engine.register_fn("json_stringify", {kAnyType}, [](NativeContext& ctx, Args a) {
    auto json = to_json_value(a[0], script_memory_budget(ctx));
    // This must come before the general test below, which takes any failure and would report a
    // value that is too large as an ordinary error.
    if (!json && json.error().too_large) ctx.fail(rhai::ErrorKind::data_too_large, std::string(kJsonTooLarge));
    if (!json) ctx.fail("value cannot be stored as JSON: " + json.error().message);
    std::string text = core::json::serialize(*json, core::json::Form::compact);
    // A limit of zero means no limit.
    if (ctx.limits().max_string_size && text.size() > ctx.limits().max_string_size) {
      ctx.fail(rhai::ErrorKind::data_too_large, "Length of string exceeds maximum limit");
    }
    return Value::string(std::move(text));
  });
  engine.register_fn("today", {}, [](NativeContext&, Args) {
    // The date is that of UTC, so around midnight it can differ from the local one. The struct
    // counts years from 1900 and months from 0, hence the additions below.
    const std::tm tm = utc_now();
    char buf[36];  // room for any int in each field
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return Value::string(std::string_view(buf));
  });
  engine.register_fn("current_year", {}, [](NativeContext&, Args) {
    return Value::integer(utc_now().tm_year + 1900);
  });
}

}  // namespace quarnel::plugins
