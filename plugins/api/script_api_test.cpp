// The script API as scripts call it: each case is a script run in a
// plug-in's engine and the debug text of its value (or its error).
#include "plugins/api/script_api.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "plugins/loaded_plugin.h"
#include "plugins/rhai/format.h"

namespace quarnel::plugins {
namespace {

// One plug-in as its scripts meet it: limits, store and engine. Each run compiles a new script but
// keeps the same store, so state set by one case is still there for the next. A test that needs
// other limits makes a second Api.
struct Api {
  PluginLimits limits;
  std::shared_ptr<PluginState> state;
  std::unique_ptr<rhai::Engine> engine;

  explicit Api(PluginLimits l = {}) : limits(l) {
    state = PluginState::open("api", limits, std::nullopt);
    auto m = Manifest::from_toml(
        "id = \"api\"\nname = \"A\"\n[[settings]]\nid = \"words\"\ntype = \"number\"\ndefault = 5\n[[settings]]\nid = "
        "\"mode\"\ntype = \"select\"\noptions = [\"x\", \"y\"]\n");
    // Fills in the settings that scripts read: `words` takes its default 5, and `mode`, which
    // names no default, comes out as its first option, "x".
    state->apply_manifest(*Manifest::validate(*m));
    engine = build_plugin_engine(limits);
    // The store must exist by now, as the registered functions keep a pointer to it.
    register_script_api(*engine, state);
  }

  // Turns every outcome into one string, so a table can expect a value or a failure in the same
  // column. Values are in debug form, which quotes strings: the text 1 shows as "1" in quotes, the
  // number without.
  std::string run(const std::string& script) {
    auto ast = engine->compile(script);
    if (!ast) return "compile: " + ast.error().to_string();
    auto v = engine->run(**ast);
    if (!v) return "error: " + v.error().innermost().to_string();
    return rhai::debug(*v);
  }
};

struct Case {
  const char* script;
  const char* expected;  // a prefix when it starts with "error: "
};

// Runs the cases in order on the one Api, so a later case may rely on what an earlier one stored.
void check(Api& api, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::string got = api.run(c.script);
    const std::string want = c.expected;
    // Errors are compared by their start only, which leaves out details that follow, such as the
    // parser's own message. Values must match in full.
    if (want.starts_with("error: ")) {
      EXPECT_TRUE(got.starts_with(want)) << c.script << "\n got: " << got;
    } else {
      EXPECT_EQ(got, want) << c.script;
    }
  }
}

TEST(ScriptApi, Patterns) {
  Api api;
  // Patterns stand in backticks where they need backslashes, which the script then leaves alone.
  // An optional group that took no part gives unit, so the groups after it keep their index:
  // "(a)(b)?(c)" on "ac" still has "c" at 3. In a replacement `$` is special and `$$` writes one
  // dollar, while a backslash is plain text.
  check(api, {
                 {"regex_match(\"anything\", \"\")", "true"},
                 {"regex_match(\"Hello\", \"(?i)^hello$\")", "true"},
                 {"regex_match(\"x\", \"(\")", "error: Runtime error: invalid regex: missing ): ("},
                 {"regex_find_all(\"a1 b22 c333\", `\\d+`)", "[\"1\", \"22\", \"333\"]"},
                 {"regex_find_all(\"none\", `\\d+`)", "[]"},
                 {"regex_captures(\"ac\", \"(a)(b)?(c)\")", "[\"ac\", \"a\", (), \"c\"]"},
                 {"regex_captures(\"zz\", \"(a)\")", "[]"},
                 {"regex_replace(\"10-20\", `(\\d+)-(\\d+)`, \"$2/$1\")", "\"20/10\""},
                 {"regex_replace(\"a.b\", `\\.`, `\\n`)", "\"a\\\\nb\""},
                 {"regex_replace(\"a\", \"a\", \"$$\")", "\"$\""},
             });
  PluginLimits small;
  small.max_array_size = 2;
  small.max_string_size = 10;
  Api limited(small);
  // The limits act in two ways: a list of matches is cut short, here to two of three, but a text
  // that is too long is an error. Five a's doubled make exactly 10 bytes and pass, six make 12 and
  // fail; the join needs 5 + 1 + 5 = 11.
  check(limited, {
                     {"regex_find_all(\"1 2 3\", `\\d`)", "[\"1\", \"2\"]"},
                     {"regex_replace(\"aaaaa\", \"a\", \"bb\")", "\"bbbbbbbbbb\""},
                     {"regex_replace(\"aaaaaa\", \"a\", \"bb\")",
                      "error: Runtime error: result of regex_replace exceeds the string size limit"},
                     {"join([\"12345\", \"67890\"], \",\")", "error: Runtime error: result of join exceeds the string size limit"},
                 });
}

TEST(ScriptApi, TextFunctions) {
  Api api;
  // A word needs a letter or digit, so "well-known fact - 42!" counts 3 and the lone dash nothing.
  // contains_any_ci passes over items that are not strings, and an empty needle is found in any
  // text. Unit joins as empty text, hence the trailing dash in "a-b-". The date is checked by its
  // shape and year, as its value changes from day to day.
  check(api, {
                 {"contains_ci(\"Straße ÄÖ\", \"äö\")", "true"},
                 {"contains_ci(\"x\", \"\")", "true"},
                 {"starts_with_ci(\"ab\", \"ABC\") || ends_with_ci(\"ab\", \"ABC\")", "false"},
                 {"ends_with_ci(\"File.HTML\", \".html\")", "true"},
                 {"contains_any_ci(\"Hello World\", [1, 2, \"WORLD\"])", "true"},
                 {"contains_any_ci(\"Hello\", [1, 2])", "false"},
                 {"contains_any_ci(\"Hello\", [])", "false"},
                 {"count_words(\"\")", "0"},
                 {"count_words(\" \\t\\n \")", "0"},
                 {"count_words(\"... !!! -\")", "0"},
                 {"count_words(\"well-known fact - 42!\")", "3"},
                 {"count_words(\"日本語 テキスト\")", "2"},
                 {"normalize_space(\"  a \\t\\u00a0 b\\n\")", "\"a b\""},
                 {"join([], \", \")", "\"\""},
                 {"join([1, 2, 3], \", \")", "\"1, 2, 3\""},
                 {"join([\"a\", 'b', ()], \"-\")", "\"a-b-\""},
                 {"let t = today(); t.len() == 10 && t[4] == '-' && t[7] == '-' && "
                  "parse_int(t.sub_string(0, 4)) == current_year()",
                  "true"},
             });
}

TEST(ScriptApi, Json) {
  Api api;
  // JSON null and unit stand for each other, and a character is written as a string of one
  // character. Map keys come out sorted, whatever order they were given in. 9223372036854775808 is
  // one more than the largest signed 64-bit integer, so it is read as a float.
  check(api, {
                 {"json_parse(`[1, 2.5, null, {\"b\": 1, \"a\": 2}]`)", "[1, 2.5, (), #{\"a\": 2, \"b\": 1}]"},
                 {"json_parse(\"{\")", "error: Runtime error: invalid JSON: "},
                 {"json_parse(\"1 2\")", "error: Runtime error: invalid JSON: "},
                 {"json_stringify(#{b: 1, a: [true, ()], c: 'x'})", "\"{\\\"a\\\":[true,null],\\\"b\\\":1,\\\"c\\\":\\\"x\\\"}\""},
                 {"json_stringify(|| 1)", "error: Runtime error: value cannot be stored as JSON: "},
                 {"json_parse(\"9223372036854775808\")", "9.223372036854776e18"},
             });
  // Deep texts are refused before parsing, at any depth.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(api.run("json_parse(`" + deep + "`)").starts_with("error: Runtime error: invalid JSON: arrays and objects nest deeper"));
  // 127 levels must still parse, which shows that the refusal above is for the depth and not for
  // nesting itself.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_FALSE(api.run("json_parse(`" + ok + "`)").starts_with("error"));
  PluginLimits small;
  small.max_array_size = 3;
  Api limited(small);
  // The outer array has one item and the inner four, so the limit of 3 must hold for nested arrays
  // too. The failure is the engine's size error, not "invalid JSON".
  EXPECT_TRUE(limited.run("json_parse(\"[[1,2,3,4]]\")").starts_with("error: Size of array exceeds maximum limit"));
}

TEST(ScriptApi, StateAndSettings) {
  Api api;
  // These cases build on each other: "u", stored as unit, is still the first key in the next case.
  // Setting "a" again keeps its place before "b". Changing a map from state_get, or the one from
  // settings(), leaves the stored value as it was. url_host(42) finds no function, because
  // arguments are never converted.
  check(api, {
                 {"state_get(\"never\")", "()"},
                 {"state_has(\"never\")", "false"},
                 {"state_remove(\"never\")", "()"},
                 {"state_set(\"u\", ()); [state_has(\"u\"), state_get(\"u\")]", "[true, ()]"},
                 {"state_set(\"a\", 1); state_set(\"b\", 2); state_set(\"a\", 3); state_keys()", "[\"u\", \"a\", \"b\"]"},
                 {"state_set(\"m\", #{z: [1], y: 'c'}); let m = state_get(\"m\"); m.z.push(2); [m, state_get(\"m\")]",
                  "[#{\"y\": \"c\", \"z\": [1, 2]}, #{\"y\": \"c\", \"z\": [1]}]"},
                 {"state_set(\"f\", Fn(\"x\"))", "error: Runtime error: value cannot be stored as JSON: "},
                 {"state_clear(); state_keys()", "[]"},
                 {"[setting(\"words\"), setting(\"mode\"), setting(\"nope\")]", "[5, \"x\", ()]"},
                 {"let s = settings(); s.words = 9; [s, setting(\"words\")]", "[#{\"mode\": \"x\", \"words\": 9}, 5]"},
                 {"url_host(42)", "error: Function not found: url_host (i64)"},
             });
  PluginLimits tight;
  tight.max_state_bytes = 10;
  Api small(tight);
  // The numbers fit a count of key plus JSON text: "k" is 1 byte and seven digits in quotes are 9,
  // which makes 10 and passes, while eight digits make 11. The last case shows that a refused
  // value leaves the earlier one in place.
  check(small, {
                   {"state_set(\"k\", \"1234567\")", "()"},
                   {"state_set(\"k\", \"12345678\")", "error: Runtime error: plugin state would exceed 10 bytes"},
                   {"state_get(\"k\")", "\"1234567\""},
               });
}

TEST(ScriptApi, LoggingGoesToThePluginLog) {
  Api api;
  api.run("log(42); error(\"bad\"); print(\"p\"); debug(\"d\"); warn([1]);");
  auto entries = api.state->log_entries();
  // An assertion that ends the test, since the lines below index the entries. It would also catch
  // a script that stopped early, as the result of run is not looked at.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].text, "42");
  EXPECT_EQ(entries[0].level, PluginLogLevel::info);
  EXPECT_EQ(entries[1].level, PluginLogLevel::error);
  EXPECT_EQ(entries[2].text, "p");
  // debug logs the debug form, quotes included, whereas print above gives the bare text.
  EXPECT_EQ(entries[3].text, "\"d\"");
  EXPECT_EQ(entries[3].level, PluginLogLevel::debug);
  EXPECT_EQ(entries[4].text, "[1]");
}

TEST(ScriptApi, Urls) {
  Api api;
  check(api, {
                 {"url_host(\"not a url\")", "\"\""},
                 {"url_host(\"HTTPS://WWW.Example.COM:8080/a\")", "\"www.example.com\""},
                 {"url_host(\"http://[::1]:8/\")", "\"[::1]\""},
                 {"url_path(\"https://x.test\")", "\"/\""},
                 {"url_path(\"https://x.test/a/b?q=1#f\")", "\"/a/b\""},
                 {"url_scheme(\"HTTPS://x.test/\")", "\"https\""},
                 {"[url_query(\"https://x.test/\"), url_query(\"https://x.test/?\"), url_query(\"https://x/?a=1#f\")]",
                  "[\"\", \"\", \"a=1\"]"},
                 {"is_https(\"HTTPS://x.test/\")", "true"},
                 {"same_host(\"https://www.x.test/a\", \"http://x.test:81/b\")", "true"},
                 {"same_host(\"https://www.www.x.test/\", \"https://www.x.test/\")", "false"},
                 {"same_host(\"https://blog.x.test/\", \"https://x.test/\")", "false"},
                 {"same_host(\"nonsense\", \"nonsense\")", "false"},
                 {"[host_matches(\"https://a.gov/\", \"gov\"), host_matches(\"https://x.gov/\", \"..GOV\"), "
                  "host_matches(\"https://ngov/\", \"gov\"), host_matches(\"https://gov/\", \"...\")]",
                  "[true, true, false, false]"},
                 {"let s = make_site(); 1", "error: Function not found: make_site ()"},
             });
}

}  // namespace
}  // namespace quarnel::plugins
