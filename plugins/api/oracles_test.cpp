// The script API against outside implementations: JSON against Python's
// json module, URL functions against Node's URL, case and word functions
// against Python's str.lower and str.split.
#include <gtest/gtest.h>

#include "core/json/json.h"
#include "plugins/api/script_api.h"
#include "plugins/loaded_plugin.h"
#include "plugins/rhai/format.h"
#include "testing/oracle.h"

namespace quarnel::plugins {
namespace {

namespace json = core::json;

// One engine with the script API registered on a state of its own, reused for all calls of a test.
// Each call compiles a small wrapper function and runs it.
class Api {
 public:
  Api() {
    state_ = PluginState::open("o", PluginLimits{}, std::nullopt);
    engine_ = build_plugin_engine(PluginLimits{});
    register_script_api(*engine_, state_);
  }
  // Calls `fn(arg...)` with string arguments; the display text of the result.
  std::string call(const std::string& fn, const std::vector<std::string>& args) {
    // For contains_ci with two arguments this builds "fn go(a0, a1) { contains_ci(a0, a1) }". The
    // texts travel as values, not as script source, so quotes, backslashes and newlines in them
    // need no escaping.
    std::string script = "fn go(";
    for (std::size_t i = 0; i < args.size(); ++i) script += (i ? ", a" : "a") + std::to_string(i);
    script += ") { " + fn + "(";
    for (std::size_t i = 0; i < args.size(); ++i) script += (i ? ", a" : "a") + std::to_string(i);
    script += ") }";
    auto ast = engine_->compile(script);
    EXPECT_TRUE(ast);
    std::vector<rhai::Value> values;
    for (const std::string& a : args) values.push_back(rhai::Value::string(std::string_view(a)));
    auto v = engine_->call_fn(**ast, "go", std::move(values));
    // A call that raises gives this fixed word, which the JSON test expects for every malformed
    // text.
    if (!v) return "error";
    return rhai::display(*v);
  }

 private:
  // Declared before the engine, so it is destroyed after it: the API registered on the engine was
  // given this state.
  std::shared_ptr<PluginState> state_;
  std::unique_ptr<rhai::Engine> engine_;
};

// Splits at newlines. A final newline adds no empty entry, but empty lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(ApiOracle, JsonAgreesWithPythonsJson) {
  QUARNEL_NEEDS_ORACLE(testing::program_available(testing::kDebianPython), "python3", testing::apt_install("python3"));
  // The raw strings leave the JSON escapes for the parsers to decode. The texts cover negative
  // zero, the largest signed 64-bit integer, text beyond ASCII, outer spaces, empty nested arrays
  // and a repeated key, of which Python keeps the last value.
  const std::vector<std::string> texts = {
      R"([1, 2.5, null, {"b": 1, "a": [true, false]}])",
      R"({"k": "\u00e9\n\t\"q\"", "n": -0.0, "e": 1e-7, "big": 9223372036854775807})",
      R"("straße 日本")",
      R"({"dup": 1, "dup": 2})",
      "  [ ]  ",
      R"({"a": {"b": {"c": [[[]]]}}})",
  };
  Api api;
  // json_stringify(json_parse(text)) must read, for Python, as the text itself.
  for (const std::string& text : texts) {
    std::string ours;
    {
      auto state = PluginState::open("j", PluginLimits{}, std::nullopt);
      auto engine = build_plugin_engine(PluginLimits{});
      register_script_api(*engine, state);
      auto ast = engine->compile("fn go(t) { json_stringify(json_parse(t)) }");
      ASSERT_TRUE(ast);
      auto v = engine->call_fn(**ast, "go", {rhai::Value::string(std::string_view(text))});
      ASSERT_TRUE(v) << text << ": " << v.error().to_string();
      ours = std::string(v->string_view());
    }
    // Python compares the parsed values, not the texts, so key order, spacing and the choice of
    // escapes may differ. It also holds 1 and 1.0 equal, so a change between integer and float
    // would not show here.
    const std::string out = testing::python_oracle_output(
        "import sys, json\nprint(json.loads(sys.argv[1]) == json.loads(sys.argv[2]))\n", {ours, text});
    EXPECT_EQ(out, "True\n") << text << " -> " << ours;
  }
  for (const std::string& bad : {std::string("{"), std::string("1 2"), std::string("[1,]"), std::string("'x'"),
                                 std::string("NaN"), std::string("")}) {
    // Python's reader accepts NaN by default; the parse_constant hook raises for it instead. Its
    // syntax errors are ValueErrors too, so both kinds print "bad".
    const std::string out = testing::python_oracle_output(
        "import sys, json\n"
        "def no(x): raise ValueError(x)\n"
        "try:\n  json.loads(sys.argv[1], parse_constant=no); print('ok')\nexcept ValueError:\n  print('bad')\n",
        {bad});
    EXPECT_EQ(out, "bad\n") << bad;
    EXPECT_EQ(api.call("json_parse", {bad}), "error") << bad;
  }
}

TEST(ApiOracle, UrlFunctionsAgreeWithNodesUrl) {
  QUARNEL_NEEDS_ORACLE(testing::program_available("node"), "node", testing::apt_install("nodejs"));
  const std::vector<std::string> urls = {
      "https://Example.COM/a/b?q=1#f", "http://x.test", "HTTPS://WWW.X.TEST:443/%7Euser/", "http://[::1]:8080/p?",
      "https://bücher.de/straße?ä=ö", "file:///etc/passwd", "mailto:a@b.test", "not a url", "https://x.test/a/../b/./c",
      "http://192.168.0.1./x", "https://x.test/?a=1&b=%20#frag?"};
  Api api;
  // Prints one tab-separated line for each URL: host, path, scheme, query without its question
  // mark, and whether it is https. A URL that Node refuses still gets a line, with four empty
  // fields and "false". Under -e, process.argv holds no script path, so the URLs start at index 1.
  std::string script =
      "for (const u of process.argv.slice(1)) { let r; try { const p = new URL(u); "
      "r = [p.hostname.toLowerCase(), p.pathname, p.protocol.slice(0, -1), p.search.replace(/^\\?/, ''), "
      "String(p.protocol === 'https:')]; } catch (e) { r = ['', '', '', '', 'false']; } "
      "console.log(r.join('\\t')); }";
  std::vector<std::string> argv = {"node", "-e", script};
  argv.insert(argv.end(), urls.begin(), urls.end());
  const auto expected = lines(testing::oracle_output(argv));
  // Must hold before the loop, which pairs URLs and output lines by index.
  ASSERT_EQ(expected.size(), urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    // The fields follow the order of the Node script, since the joined lines are compared whole.
    const std::string ours = api.call("url_host", {urls[i]}) + "\t" + api.call("url_path", {urls[i]}) + "\t" +
                             api.call("url_scheme", {urls[i]}) + "\t" + api.call("url_query", {urls[i]}) + "\t" +
                             api.call("is_https", {urls[i]});
    EXPECT_EQ(ours, expected[i]) << urls[i];
  }
}

TEST(ApiOracle, CaseAndWordsAgreeWithPython) {
  QUARNEL_NEEDS_ORACLE(testing::program_available(testing::kDebianPython), "python3", testing::apt_install("python3"));
  // These texts cover a final sigma, a dotted capital I, title-case digraphs, ligatures, digits of
  // other scripts and whitespace beyond ASCII. The last one splits at all three of its wide or
  // no-break spaces into "x y z w".
  const std::vector<std::string> texts = {
      "Hello  World",     "ÀÉÎÕÜ Straße", "ΣΊΣΥΦΟΣ ΟΔΟΣ",  "İstanbul ıı",     "日本語 のテキスト ３",
      "well-known — 42!", " \t lead and trail \n", "Ǆ ǅ ǆ ﬁ ﬀ", "١٢٣ عربي", "x\u00a0y\u2003z\u3000w"};
  Api api;
  for (const std::string& text : texts) {
    // A word counts only if it has a letter or digit: "well-known — 42!" splits into three pieces
    // but counts two words. The count is printed as a string to match the display text that call
    // returns, and JSON carries the results back with their characters intact.
    const std::string out = testing::python_oracle_output(
        "import sys, json\ns = sys.argv[1]\n"
        "print(json.dumps([str(sum(1 for w in s.split() if any(c.isalnum() for c in w))), "
        "' '.join(s.split()), s.lower()]))\n",
        {text});
    auto parsed = json::parse(out);
    // Stops the test here on unusable output, because the three entries are read by index below.
    ASSERT_TRUE(parsed && parsed->is_array() && parsed->as_array().size() == 3) << out;
    const auto& expected = parsed->as_array();
    EXPECT_EQ(api.call("count_words", {text}), expected[0].as_string()) << text;
    EXPECT_EQ(api.call("normalize_space", {text}), expected[1].as_string()) << text;
    // The case-insensitive tests compare the lower-cased texts.
    EXPECT_EQ(api.call("contains_ci", {expected[2].as_string(), text}), "true") << text;
    EXPECT_EQ(api.call("starts_with_ci", {text, expected[2].as_string()}), "true") << text;
  }
}

}  // namespace
}  // namespace quarnel::plugins
