// Loading a script and calling its hooks: what each hook may return, the
// six failure kinds, the statistics and the automatic disable.
#include "plugins/hook_runner.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/json/json.h"
#include "plugins/call_limits.h"
#include "plugins/rhai/memory.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/temp_dir.h"

namespace quarnel::plugins {
namespace {

namespace json = core::json;
namespace fs = std::filesystem;

constexpr const char* kHeader = "//! id = \"t\"\n//! name = \"T\"\n//! [[columns]]\n//! id = \"c1\"\n//! [[columns]]\n//! id = \"c2\"\n";

// Loads a script from memory with an in-memory state. The state callback opens the state under the
// id just read from the manifest and applies the manifest to it before the plug-in is handed back.
// A load failure is recorded as a failed expectation and yields null, so a test should check the
// pointer before it uses it.
std::shared_ptr<LoadedPlugin> load(const std::string& text, PluginLimits limits = {}) {
  LoadRequest request{limits, [&](const Manifest& m) {
                        auto s = PluginState::open(m.id, limits, std::nullopt);
                        s->apply_manifest(m);
                        return s;
                      }};
  auto p = load_plugin(text, std::nullopt, std::nullopt, request);
  EXPECT_TRUE(p) << (p ? "" : p.error().to_string());
  return p ? *p : nullptr;
}

// Wraps `body` in an `on_page` function behind the header, then loads and calls it once with an
// empty page map. Each use gets a new plug-in, so statistics and state do not carry over between
// cases. If loading fails, the caller receives a default HookFailure, and the real reason shows in
// the expectation that `load` recorded.
core::Result<PageHookOutput, HookFailure> page_result(const std::string& body, PluginLimits limits = {}) {
  auto p = load(std::string(kHeader) + "fn on_page(page) { " + body + " }", limits);
  if (!p) return core::fail(HookFailure{});
  return call_hook_on_page(*p, rhai::Value::map(), "https://x.test/");
}

// Load errors are compared as whole strings, since the text is what tells a plug-in's writer where
// to look. Positions count from 1 and run over the whole script, also for errors raised inside
// `manifest()`: in `fn manifest() { throw "no"; }` the throw follows 16 characters, hence position
// 17.
TEST(Loading, Failures) {
  PluginLimits limits;
  limits.max_script_bytes = 64;
  LoadRequest request{limits, [](const Manifest& m) { return PluginState::open(m.id, PluginLimits{}, std::nullopt); }};
  struct Case {
    std::string text;
    std::string error;
  };
  // The two manifest lines are 13 and 15 bytes with their line ends, 28 in all, so 36 spaces fill
  // the script to exactly 64 bytes. That size still loads; the first case below adds one space,
  // and 65 bytes are refused. The limit is therefore inclusive.
  const std::string exact = "//! id = \"a\"\n//! name = \"b\"\n" + std::string(64 - 28, ' ');
  ASSERT_EQ(exact.size(), 64u);
  EXPECT_TRUE(load_plugin(exact, std::nullopt, std::nullopt, request));
  // Apart from the first, these scripts stay within 64 bytes, as otherwise the size error would
  // hide the one under test. A `manifest` function that takes a parameter is not taken as a
  // manifest, and an `on_page` with two parameters does not stand in for one.
  const Case cases[] = {
      {exact + " ", "<memory>: script is 65 bytes, limit is 64"},
      {"let x = ;", "<memory>: compile error: Unexpected this symbol (line 1, position 9)"},
      {"fn on_page(a, b) {}", "<memory>: invalid manifest: no manifest: add a leading `//!` TOML block or a `fn manifest()`"},
      {"fn manifest(x) { #{} }", "<memory>: invalid manifest: no manifest: add a leading `//!` TOML block or a `fn manifest()`"},
      {"//! id = \"a\"\n//! name = \"b\"\n//! tab_title = \"T\"",
       "<memory>: invalid manifest: tab_title is set but `fn on_tab_activate(ctx)` is not defined"},
      {"fn manifest() { #{id: \"A\", name: \"b\"} }", "<memory>: invalid manifest: id 'A' must match [a-z0-9][a-z0-9_-]{0,63}"},
      {"fn manifest() { throw \"no\"; }", "<memory>: invalid manifest: manifest(): Runtime error: no (line 1, position 17)"},
      {"fn manifest() { || 1 }", "<memory>: invalid manifest: a value of type 'Fn' has no JSON form"},
  };
  for (const Case& c : cases) {
    auto p = load_plugin(c.text, std::nullopt, std::nullopt, request);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().to_string(), c.error);
  }
  // An endless manifest() is stopped by its own small budget.
  PluginLimits big;
  // The default limits replace the 64-byte cap here, because the function-form script further down
  // is longer than that. The state callback is shared with the first request.
  LoadRequest r2{big, request.state_for};
  auto endless = load_plugin("fn manifest() { loop {} }", std::nullopt, std::nullopt, r2);
  ASSERT_FALSE(endless);
  EXPECT_TRUE(endless.error().to_string().starts_with("<memory>: invalid manifest: manifest(): Script terminated"))
      << endless.error().to_string();
  // A block wins over manifest(), even when it does not read.
  auto block = load_plugin("//! nonsense =\nfn manifest() { #{id: \"a\", name: \"b\"} }", std::nullopt, std::nullopt, r2);
  ASSERT_FALSE(block);
  EXPECT_EQ(block.error().kind, PluginError::Kind::InvalidManifest);
  // The function form works alone, and the hooks are those with one parameter.
  auto fn = load_plugin(
      "fn manifest() { #{id: \"a\", name: \"b\", tab_title: ()} } fn on_page(p) {} fn on_load() {} fn "
      "on_tab_activate(c) {} fn settings_changed(c) {}",
      std::nullopt, std::nullopt, r2);
  ASSERT_TRUE(fn) << fn.error().to_string();
  // `on_load()` is missing from the list because it takes no parameter, and so is `manifest()`.
  // `settings_changed` is listed although the host has no call of that name among the four uses.
  EXPECT_EQ((*fn)->hooks, (std::vector<std::string>{"on_page", "on_tab_activate", "settings_changed"}));
  // A `tab_title` of `()` reads as not set, rather than as an error or an empty title.
  EXPECT_FALSE((*fn)->manifest.tab_title);
  // The manifest call left the thread's limits as they were.
  EXPECT_FALSE(thread_call_limits().deadline);
}

// Only an existing regular file whose last extension is exactly `.rhai` counts. Case matters, a
// further suffix such as `.bak` rules the file out, and a bare `.rhai` is a name without an
// extension, as std::filesystem sees it.
TEST(Loading, PluginScriptNames) {
  testing::TempDir dir;
  for (const char* name : {"report.rhai", "a.b.rhai", "report.RHAI", "report.rhai.bak", ".rhai"}) {
    std::ofstream(dir.path() / name) << "x";
  }
  // A directory with a matching name, to show that the name alone is not enough.
  fs::create_directory(dir.path() / "x.rhai");
  EXPECT_TRUE(is_plugin_script(dir.path() / "report.rhai"));
  EXPECT_TRUE(is_plugin_script(dir.path() / "a.b.rhai"));
  EXPECT_FALSE(is_plugin_script(dir.path() / "report.RHAI"));
  EXPECT_FALSE(is_plugin_script(dir.path() / "report.rhai.bak"));
  EXPECT_FALSE(is_plugin_script(dir.path() / ".rhai"));
  EXPECT_FALSE(is_plugin_script(dir.path() / "x.rhai"));
  EXPECT_FALSE(is_plugin_script(dir.path() / "missing.rhai"));
  EXPECT_FALSE(is_plugin_script(dir.path() / ".."));
}

TEST(HookResults, OnPageShapes) {
  struct Case {
    const char* body;
    const char* columns;  // the stored columns as JSON, or the error
    std::size_t issues = 0;
  };
  // `()` means "nothing" for the whole result, for `columns` and for `issues`, but as the value of
  // a declared column it is stored as null. Declared columns may also stand at the top level of
  // the map, and there they win: with `c2` given as "top" outside and "inner" inside `columns`,
  // "top" is stored. The undeclared `other` is dropped without failing the call.
  const Case cases[] = {
      {"()", "{}"},
      {"#{}", "{}"},
      {"#{ columns: (), issues: () }", "{}"},
      {"#{ columns: #{ c1: 1, other: 2 } }", "{\"c1\":1}"},
      {"#{ c2: \"top\", columns: #{ c2: \"inner\" } }", "{\"c2\":\"top\"}"},
      {"#{ columns: #{ c1: () } }", "{\"c1\":null}"},
      {"#{ columns: #{ c1: [1, #{a: 'x'}] } }", "{\"c1\":[1,{\"a\":\"x\"}]}"},
      {"#{ issues: [#{id: \"a\"}, #{id: \"b\"}] }", "{}", 2},
      {"42", "on_page must return () or a map"},
      {"[]", "on_page must return () or a map"},
      {"#{ columns: [] }", "`columns` must be a map"},
      {"#{ issues: #{} }", "`issues` must be an array"},
      {"#{ columns: #{ c1: || 1 } }", "column 'c1': a value of type 'Fn' has no JSON form"},
      {"#{ issues: [#{id: 1}] }", "issue is missing a string `id`"},
  };
  for (const Case& c : cases) {
    auto r = page_result(c.body);
    if (r) {
      EXPECT_EQ(json::serialize(json::Value(r->columns)), c.columns) << c.body;
      EXPECT_EQ(r->issues.size(), c.issues) << c.body;
    } else {
      // Here `columns` holds the expected error text. A case that was meant to fail but succeeded
      // is caught in the other branch, where its JSON cannot equal that text. A result of the
      // wrong shape is reported as a Script failure, the same kind as an error raised while the
      // hook runs, and carries the page's URL.
      EXPECT_EQ(r.error().message, c.columns) << c.body;
      EXPECT_EQ(r.error().kind, FailureKind::Script) << c.body;
      EXPECT_EQ(r.error().url, "https://x.test/");
    }
  }
}

TEST(HookResults, IssueMaps) {
  auto p = load("//! id = \"seo-checks\"\n//! name = \"S\"\n");
  ASSERT_TRUE(p);
  struct Case {
    const char* map;
    const char* result;  // "id kind impact", or the error
  };
  // The fields differ in strictness. `kind` is trimmed and its case ignored, so "Warning " gives
  // notice; `impact` ignores case but is not trimmed, so " high" is refused. A `kind` that is not
  // a string falls back to error, while an unknown string fails the issue. `priority` is a second
  // name for `impact` and is read only when `impact` is absent: "high" with priority "low" gives
  // high. The id keeps its case.
  const Case cases[] = {
      {"#{id: \"thin\"}", "plugin.seo-checks.thin error medium"},
      {"#{id: \"Thin.Content-2\", kind: \"Warning \", impact: \"HIGH\"}", "plugin.seo-checks.Thin.Content-2 notice high"},
      {"#{id: \"a_b\", kind: 5, priority: \"low\"}", "plugin.seo-checks.a_b error low"},
      {"#{id: \"a\", impact: \"high\", priority: \"low\"}", "plugin.seo-checks.a error high"},
      {"#{id: \"a\", kind: \"opportunity\"}", "plugin.seo-checks.a improvement medium"},
      {"#{id: \"a b\"}", "invalid issue id 'a b' (use letters, digits, _ - .)"},
      {"#{id: \"a/b\"}", "invalid issue id 'a/b' (use letters, digits, _ - .)"},
      {"#{id: \"\"}", "invalid issue id '' (use letters, digits, _ - .)"},
      {"#{id: 3}", "issue is missing a string `id`"},
      {"#{id: \"a\", kind: \"warn\"}", "invalid issue kind 'warn' (error|notice|improvement)"},
      {"#{id: \"a\", impact: \" high\"}", "invalid issue impact ' high' (low|medium|high)"},
      {"#{id: \"a\", impact: \"\"}", "invalid issue impact '' (low|medium|high)"},
      {"\"text\"", "issue must be a map"},
  };
  rhai::Engine engine;
  for (const Case& c : cases) {
    auto ast = engine.compile(c.map);
    ASSERT_TRUE(ast) << c.map;
    // Running the bare map literal gives the value that a hook would return, so the reader is
    // tested without a hook call around it. `ast` stays in scope until the value has been read,
    // since the value may share the script's literals.
    auto value = engine.run(**ast);
    ASSERT_TRUE(value);
    auto issue = read_plugin_issue(*p, *value);
    const std::string got = issue ? issue->id + " " + std::string(finding_kind_name(issue->kind)) + " " +
                                        std::string(impact_name(issue->impact))
                                  : issue.error();
    EXPECT_EQ(got, c.result) << c.map;
  }
}

TEST(HookResults, IssueListsAreCutAndFailWhole) {
  // The array holds 150 good issues and then a 7, which would fail with "issue must be a map" if
  // it were read. The call succeeds with 100 issues, so elements past the cut are not looked at.
  auto many = page_result("let a = []; for i in 0..150 { a.push(#{id: `i${i}`}); } a.push(7); #{ issues: a }");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->issues.size(), 100u);
  // One bad issue inside the limit costs the plug-in its whole result: the good ones before and
  // after it are not kept.
  auto second_bad = page_result("#{ issues: [#{id: \"ok\"}, #{id: \"no good\"}, #{id: \"fine\"}] }");
  ASSERT_FALSE(second_bad);
  EXPECT_EQ(second_bad.error().message, "invalid issue id 'no good' (use letters, digits, _ - .)");
}

TEST(HookResults, TabAndCrawlShapes) {
  auto p = load(std::string(kHeader));
  ASSERT_TRUE(p);
  rhai::Engine engine;
  // The values may share their script's literals: the scripts stay.
  std::vector<std::shared_ptr<const rhai::Ast>> scripts;
  auto value = [&](const char* text) {
    auto ast = engine.compile(text);
    EXPECT_TRUE(ast) << text;
    scripts.push_back(*ast);
    return *engine.run(**ast);
  };
  // Header cells become text, so 2 gives "2" and `()` gives an empty string. Rows are then fitted
  // to the three headers: `[1]` is padded to `[1,null,null]`, the row of four loses its last cell,
  // and the empty row stays as a row.
  auto tab = convert_tab_output(*p, value("#{ headers: [\"A\", 2, ()], rows: [[1], [1, 2, 3, 4], []] }"));
  ASSERT_TRUE(tab) << tab.error();
  // The header sets no `tab_title`, so the title falls back to the manifest's name.
  EXPECT_EQ(tab->title, "T");
  EXPECT_EQ(tab->headers, (std::vector<std::string>{"A", "2", ""}));
  ASSERT_EQ(tab->rows.size(), 3u);
  EXPECT_EQ(json::serialize(json::Value(json::Array(tab->rows[0].begin(), tab->rows[0].end()))), "[1,null,null]");
  EXPECT_EQ(tab->rows[1].size(), 3u);
  for (auto [text, error] : std::initializer_list<std::pair<const char*, const char*>>{
           {"()", "on_tab_activate must return #{ headers: [...], rows: [[...]] }"},
           {"#{ rows: [] }", "`headers` must be an array"},
           {"#{ headers: [] }", "`rows` is missing"},
           {"#{ headers: [], rows: 1 }", "`rows` must be an array"},
           {"#{ headers: [], rows: [1] }", "every row must be an array"},
       }) {
    auto r = convert_tab_output(*p, value(text));
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), error);
  }
  // With no headers each row is cut to zero cells, but the row itself stays in the table.
  auto empty_headers = convert_tab_output(*p, value("#{ headers: [], rows: [[1, 2]] }"));
  ASSERT_TRUE(empty_headers);
  EXPECT_TRUE(empty_headers->rows[0].empty());
  // `()` and a map without `issues` both mean no issues. A bare array is accepted as the list
  // itself, a form that `on_page` refuses.
  EXPECT_EQ(convert_crawl_output(*p, value("()"))->size(), 0u);
  EXPECT_EQ(convert_crawl_output(*p, value("#{ other: 1 }"))->size(), 0u);
  EXPECT_EQ(convert_crawl_output(*p, value("[#{id: \"x\"}]"))->size(), 1u);
  EXPECT_EQ(convert_crawl_output(*p, value("\"no\"")).error(),
            "on_crawl_complete must return (), an array of issues or a map");
  EXPECT_EQ(convert_crawl_output(*p, value("#{ issues: 1 }")).error(), "`issues` must be an array");
}

// One small script for each way a call can end badly. The limits are changed between the steps so
// that only the one under test can be reached.
TEST(HookCalls, FailureKinds) {
  PluginLimits limits;
  // A minute is far more than these scripts need, so the operation budget or the size limit ends
  // them before the deadline can.
  limits.page_timeout = std::chrono::milliseconds(60000);
  limits.max_string_size = 1000;
  struct Case {
    const char* body;
    FailureKind kind;
  };
  // The doubling string shows the size limit at work: nine doublings give 512 bytes, and the tenth
  // would give 1024, past the limit of 1000. A missing function, a thrown value and an import are
  // all plain Script failures.
  for (const Case& c : {Case{"loop {}", FailureKind::OperationLimit},
                        Case{"fn_missing()", FailureKind::Script},
                        Case{"throw \"mine\";", FailureKind::Script},
                        Case{"let s = \"x\"; loop { s += s; }", FailureKind::DataTooLarge},
                        Case{"import \"m\";", FailureKind::Script}}) {
    auto r = page_result(c.body, limits);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().kind, c.kind) << c.body << ": " << r.error().message;
  }
  auto deep = load(std::string(kHeader) + "fn down(n) { down(n + 1) } fn on_page(p) { down(0) }", limits);
  auto overflow = call_hook_on_page(*deep, rhai::Value(), "u");
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error().kind, FailureKind::StackOverflow);
  // The operation budget is checked every 64 operations, the time limit too.
  limits.page_max_operations = 1000;
  auto budget = page_result("loop {}", limits);
  ASSERT_FALSE(budget);
  EXPECT_EQ(budget.error().kind, FailureKind::OperationLimit);
  EXPECT_EQ(budget.error().to_string(),
            "plugin 't' hook 'on_page' failed (OperationLimit): " + budget.error().message);
  // Zero switches the operation budget off, which leaves the 30 ms deadline as the only thing that
  // can end the loop. With a budget still set, the call could fail as OperationLimit first.
  limits.page_max_operations = 0;
  limits.page_timeout = std::chrono::milliseconds(30);
  auto timeout = page_result("loop {}", limits);
  ASSERT_FALSE(timeout);
  EXPECT_EQ(timeout.error().kind, FailureKind::Timeout);
  EXPECT_TRUE(timeout.error().message.starts_with("Script terminated: plugin-timeout")) << timeout.error().message;
  // The thread's slot is empty again after every call.
  EXPECT_FALSE(thread_call_limits().deadline);
  // A top-level statement that fails makes every call fail.
  auto top = load(std::string(kHeader) + "throw \"top\"; fn on_page(p) { () }");
  auto failed = call_hook_on_page(*top, rhai::Value(), "u");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Runtime error: top (line 7, position 1)");
}

// The page budget, not the far larger hook budget, holds for on_page.
TEST(HookCalls, OnPageRunsUnderThePageBudget) {
  PluginLimits limits;
  limits.page_timeout = std::chrono::milliseconds(60000);
  limits.page_max_operations = 20'000;
  limits.hook_max_operations = 1'000'000'000;
  // 500 rounds fit in 20,000 operations. 20,000 rounds cannot, since each round costs more than
  // one operation, yet they would pass easily under the hook budget of a thousand million. The
  // second call therefore fails only if the page budget is the one in force.
  EXPECT_TRUE(page_result("let n = 0; for i in 0..500 { n += i; } ()", limits));
  auto over = page_result("let n = 0; for i in 0..20000 { n += i; } ()", limits);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, FailureKind::OperationLimit);
}

// A few shared arrays nest into a value of 2^30 KiB: its size counts where it
// is serialised, stored or printed, so the plug-in fails alone with
// DataTooLarge before memory runs out. Run in a child process whose address
// space allows one more GiB, so that a regression fails instead of eating
// the machine (under ASan the shadow's reservation is already counted).
TEST(HookCalls, SharedNestedValuesAreCountedWhereverTheyGo) {
  // Ten doublings make `s` 1024 bytes long. Each of the 30 rounds then puts the same array in
  // twice, which adds one small array to memory but doubles the number of paths to `s`. Written
  // out in full the value would be 2^30 KiB, or 1 TiB.
  const std::string build = "let s = \"x\"; for i in 0..10 { s += s; } let a = [s]; for i in 0..30 { a = [a, a]; } ";
  struct Case {
    std::string body;
    FailureKind kind;
  };
  // Each case sends the value out by another way: a top-level column, one nested in `columns`,
  // JSON text, the plug-in's state, string interpolation, `to_string` and a throw. The throw stays
  // a Script failure, because the hook did fail by its own throw; only its message has to be kept
  // short.
  const std::vector<Case> cases = {
      {build + "#{ c1: a }", FailureKind::DataTooLarge},
      {build + "#{ columns: #{ c2: [a] } }", FailureKind::DataTooLarge},
      {build + "json_stringify(a)", FailureKind::DataTooLarge},
      {build + "state_set(\"k\", a); ()", FailureKind::DataTooLarge},
      {build + "let t = `${a}`; ()", FailureKind::DataTooLarge},
      {build + "a.to_string(); ()", FailureKind::DataTooLarge},
      {build + "throw a;", FailureKind::Script},
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code alone and leaves with `_exit`, so it neither returns
  // into the test framework nor runs the parent's exit handlers. Code 2 means the setup failed.
  // 10, 40 and 70 plus the case's index name the check that failed, so the ranges stay apart as
  // long as there are fewer than 30 cases.
  if (child == 0) {
    std::ifstream status("/proc/self/status");
    std::uint64_t vm_kib = 0;
    for (std::string line; std::getline(status, line);) {
      // "VmSize:" is seven characters long, and `stoull` skips the blanks after it and stops
      // before the unit. The figure is in KiB, which is why it is shifted by 10 below.
      if (line.starts_with("VmSize:")) vm_kib = std::stoull(line.substr(7));
    }
    rlimit limit{};
    // The limit is set relative to what the process already has mapped, because RLIMIT_AS counts
    // the whole address space and not just new allocations.
    limit.rlim_cur = limit.rlim_max = (vm_kib << 10) + (std::uint64_t{1} << 30);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      auto r = page_result(cases[i].body);
      if (r || r.error().kind != cases[i].kind) ::_exit(static_cast<int>(10 + i));
      if (r.error().message.size() > (std::size_t{2} << 20)) ::_exit(static_cast<int>(40 + i));
      // The limit, not the allocator, must stop it.
      if (r.error().message.find("out of memory") != std::string::npos) ::_exit(static_cast<int>(70 + i));
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this has to be checked before the code is
  // read.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  // The ranges are tested from the highest down, since a code of 70 or more would also pass the
  // tests for 40 and 10.
  EXPECT_EQ(code, 0) << (code >= 70   ? "memory ran out first: " + cases[code - 70].body
                         : code >= 40 ? "message too long: " + cases[code - 40].body
                         : code >= 10 ? "wrong outcome: " + cases[code - 10].body
                                      : std::string("setup failed"));
}

TEST(HookCalls, TwentyFailuresInARowDisable) {
  auto p = load(std::string(kHeader) + "fn on_page(page) { if page.fail { throw `bad ${page.n}`; } }");
  ASSERT_TRUE(p);
  // The owner is told once, so that it can keep the switch.
  std::vector<std::pair<std::string, std::string>> told;
  p->on_auto_disable = [&](const std::string& id, const std::string& reason) { told.emplace_back(id, reason); };
  auto call = [&](bool fail, int n) {
    rhai::Value page = rhai::Value::map();
    page.mut_map().set("fail", rhai::Value::boolean(fail));
    page.mut_map().set("n", rhai::Value::integer(n));
    return call_hook_on_page(*p, page, "u");
  };
  // Nineteen failures stay one short of the threshold. The success after them sets the run back to
  // zero but leaves the total at 19, so it takes twenty further failures, not one, to disable the
  // plug-in.
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(call(true, i));
  EXPECT_TRUE(call(false, 0));
  EXPECT_EQ(p->stats_snapshot().consecutive_errors, 0u);
  EXPECT_EQ(p->stats_snapshot().errors, 19u);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(call(true, i));
  EXPECT_FALSE(p->enabled.load());
  const PluginStats s = p->stats_snapshot();
  EXPECT_EQ(s.calls, 40u);
  EXPECT_EQ(*s.disabled_reason,
            "auto-disabled after 20 consecutive failures; last: Runtime error: bad 19 (line 7, position 35)");
  EXPECT_EQ(p->state->log_entries().back().text, "plugin auto-disabled after repeated failures");
  EXPECT_EQ(p->state->log_entries().back().level, PluginLogLevel::error);
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"t", *s.disabled_reason}}));
  // With the threshold 0 nothing is ever disabled.
  PluginLimits never;
  // Thirty failures in a row would go well past the default threshold of 20 shown above.
  never.auto_disable_after = 0;
  auto q = load(std::string(kHeader) + "fn on_page(page) { throw 1; }", never);
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(call_hook_on_page(*q, rhai::Value(), "u"));
  EXPECT_TRUE(q->enabled.load());
}

// The context's settings are a copy for the hook: `on_load` changes `n` to 99 in its map, and the
// saved context shows that, yet `setting("n")` in the later page calls still gives the default 4.
TEST(HookCalls, ContextAndUndeclaredColumns) {
  auto p = load(std::string(kHeader) +
                "//! [[settings]]\n//! id = \"n\"\n//! type = \"number\"\n//! default = 4\n"
                "fn on_load(ctx) { ctx.settings.n = 99; state_set(\"ctx\", ctx); }\n"
                "fn on_page(page) { #{ columns: #{ nope: 1, c1: setting(\"n\") } } }");
  ASSERT_TRUE(p);
  ASSERT_TRUE(call_hook_on_load(*p));
  EXPECT_EQ(json::serialize(*p->state->get("ctx")),
            R"({"api_version":1,"plugin_id":"t","plugin_name":"T","settings":{"n":99}})");
  for (int i = 0; i < 2; ++i) {
    auto r = call_hook_on_page(*p, rhai::Value(), "u");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::serialize(json::Value(r->columns)), "{\"c1\":4}");
  }
  int warnings = 0;
  for (const auto& e : p->state->log_entries()) {
    warnings += e.text == "ignoring undeclared column 'nope' (declare it in the manifest)";
  }
  // Both calls return the undeclared `nope`, but the warning is logged once per column, so that a
  // crawl of many pages does not fill the log.
  EXPECT_EQ(warnings, 1);
}

// A crawl-end hook's limits grow with the crawl it reads; a page hook's do
// not, and a crawl-end hook past its grown limit still fails as too large.
TEST(HookCalls, ACrawlEndHookMayGrowWithTheCrawl) {
  testing::TempDir dir;
  auto file = store::CrawlFile::create(dir.path() / "c.quarnel", core::CrawlConfig{});
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  for (int i = 0; i < 5; ++i) {
    core::PageRecord r;
    r.url = "https://g.test/" + std::to_string(i);
    ASSERT_TRUE(io.write_page(r));
  }
  PluginLimits limits;
  limits.max_array_size = 10;
  limits.max_map_size = 10;
  // The base of 10 plus 5 pages at one element each gives 15. Building 14 elements passes in the
  // crawl-end hook and fails in the page hook, which stays at 10; building 16 fails in the
  // crawl-end hook too.
  limits.hook_elements_per_page = 1;  // 5 pages: 15 elements for the crawl-end hook
  auto built = [&](int n) {
    const std::string grow = "let a = []; for i in 0.." + std::to_string(n) + " { a.push(i); } let m = #{}; for i in 0.." +
                             std::to_string(n) + " { m[`k${i}`] = i; }";
    auto p = load(std::string(kHeader) + "fn on_page(p) { " + grow + " } fn on_crawl_complete(ctx) { " + grow + " }",
                  limits);
    // Both hooks run the same code in the same plug-in, so a difference in outcome can come only
    // from their limits.
    return std::pair{call_hook_on_crawl_complete(*p, io), call_hook_on_page(*p, rhai::Value::map(), "u")};
  };
  auto [crawl_end, page] = built(14);
  EXPECT_TRUE(crawl_end) << crawl_end.error().message;
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().kind, FailureKind::DataTooLarge);
  auto [too_many, _] = built(16);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().kind, FailureKind::DataTooLarge);
}

// A crawl-end hook may run its share of operations more for each page of
// the crawl, and no more than that.
TEST(HookCalls, ACrawlEndHooksOperationBudgetGrowsWithTheCrawl) {
  testing::TempDir dir;
  auto file = store::CrawlFile::create(dir.path() / "c.quarnel", core::CrawlConfig{});
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  PluginLimits limits;
  limits.hook_max_operations = 10'000;
  limits.hook_operations_per_page = 10'000;  // 5 pages: 60,000 operations
  auto crawl_end = [&](int loops) {
    auto p = load(std::string(kHeader) + "fn on_crawl_complete(ctx) { let n = 0; for i in 0.." + std::to_string(loops) +
                      " { n += i; } }",
                  limits);
    return call_hook_on_crawl_complete(*p, io);
  };
  constexpr int kWithinTheGrownBudget = 5'000;
  constexpr int kPastTheGrownBudget = 30'000;
  // The crawl is still empty, so only the base of 10,000 operations applies. That 5,000 rounds
  // exceed it shows a round costs about two operations or more, and so 30,000 rounds must pass the
  // grown budget of 60,000 as well.
  auto alone = crawl_end(kWithinTheGrownBudget);
  ASSERT_FALSE(alone) << "the loop needs more than the base budget";
  EXPECT_EQ(alone.error().kind, FailureKind::OperationLimit);
  for (int i = 0; i < 5; ++i) {
    core::PageRecord r;
    r.url = "https://g.test/" + std::to_string(i);
    ASSERT_TRUE(io.write_page(r));
  }
  // The same open file now holds five pages. The page count has to be taken at the time of the
  // call for this to pass.
  auto grown = crawl_end(kWithinTheGrownBudget);
  EXPECT_TRUE(grown) << grown.error().message;
  auto past = crawl_end(kPastTheGrownBudget);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind, FailureKind::OperationLimit);
}

// A tab's rows may take the room its hook was given for the crawl: a tab of
// one row a page is not refused as too large on a large crawl.
TEST(HookCalls, ATabMayHoldARowForEveryPageOfTheCrawl) {
  testing::TempDir dir;
  auto file = store::CrawlFile::create(dir.path() / "c.quarnel", core::CrawlConfig{});
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  PluginLimits limits;
  limits.max_string_size = 100;  // 6,400 bytes of results before the crawl's share
  limits.hook_bytes_per_page = 512;
  // Each cell is 53 to 55 bytes long, within the string limit of 100, but the 200 rows together
  // hold 10,890 bytes and so exceed the 6,400 allowed without pages.
  auto p = load(std::string(kHeader) +
                    "fn on_tab_activate(ctx) { let rows = []; for i in 0..200 { rows.push([`https://g.test/a-rather-long-path-for-the-page-${i}.html`]); } "
                    "#{ headers: [\"URL\"], rows: rows } }",
                limits);
  ASSERT_TRUE(p);
  auto empty = call_hook_on_tab_activate(*p, io);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, FailureKind::DataTooLarge);
  // 200 pages at 512 bytes each add 102,400 bytes of room, so the same plug-in's unchanged table
  // now fits.
  for (int i = 0; i < 200; ++i) {
    core::PageRecord r;
    r.url = "https://g.test/" + std::to_string(i);
    ASSERT_TRUE(io.write_page(r));
  }
  auto full = call_hook_on_tab_activate(*p, io);
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->rows.size(), 200u);
}

// Bytes the allocator has handed out and not had back, large blocks included.
std::size_t heap_in_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Values that hold themselves (a closure that captured the array or the map
// it is put into, a closure that captured itself) are freed when the hook's
// call ends, however the call ends: after every call the thread's script
// memory is back where it was and so is the heap, so no later call fails for
// memory earlier ones left behind. What outlives the calls (the plug-in's
// state, a value the host keeps and hands in) is left whole.
TEST(HookMemory, ValuesThatHoldThemselvesAreFreedWhenTheCallEnds) {
  // Eighteen doublings make `s` 256 KiB, so a single value left behind shows clearly in the heap
  // figure. The counter `n` lives in the plug-in's state, which must survive the clean-up: the
  // first call finds `()` and stores 1, and call `i` (counted from 0) returns `i + 1`.
  const std::string prefix =
      "let s = \"x\"; for i in 0..18 { s += s; } let n = state_get(\"n\"); n = if n == () { 1 } else { n + 1 }; "
      "state_set(\"n\", n); ";
  struct Case {
    const char* shape;
    const char* body;
    int calls;
  };
  // The shapes differ in who still holds the cycle when the call ends: local variables, the page
  // map from the host, the returned map or a call that threw. In "result" the cycle comes back
  // under the undeclared name `held`, so only `c1` is expected. "copies" pushes an array into
  // itself by value, and "many between" puts 5,000 short-lived closures between two cycles.
  const Case cases[] = {
      {"array", "let a = [s]; let f = || a.len(); a.push(f); #{ c1: n, c2: page.kept.len() }", 2000},
      {"map", "let m = #{ s: s }; m.f = || m.len(); #{ c1: n }", 200},
      {"itself", "let f = (); f = || s.len() + f.len(); #{ c1: n }", 200},
      {"page map", "page.f = || page.len() + s.len(); #{ c1: n }", 200},
      {"result", "let a = [s]; let f = || a.len(); a.push(f); #{ c1: n, held: a }", 200},
      {"failed call", "let a = [s]; let f = || a.len(); a.push(f); throw \"no\";", 200},
      {"copies", "let a = [s]; a.push(a); a.push(a); #{ c1: n }", 200},
      {"many between",
       "let a = [s]; let f = || a.len(); a.push(f); for i in 0..5000 { let t = [i]; let g = || t; } "
       "let b = [s]; let h = || b.len(); b.push(h); #{ c1: n }",
       200},
  };
  PluginLimits limits;
  limits.page_timeout = std::chrono::seconds(60);
  // The "failed call" case fails 200 times in a row and would otherwise be switched off partway
  // through.
  limits.auto_disable_after = 0;
  // Held by the host across all calls and handed into each.
  rhai::Value kept = rhai::Value::array({rhai::Value::integer(1), rhai::Value::integer(2), rhai::Value::integer(3)});
  for (const Case& c : cases) {
    auto p = load(std::string(kHeader) + "fn on_page(page) { " + prefix + c.body + " }", limits);
    ASSERT_TRUE(p) << c.shape;
    const bool fails = std::string_view(c.shape) == "failed call";
    // Taken after loading, so the script's own memory and `kept` belong to the baseline and only
    // what a call leaves behind can move the figure.
    const std::int64_t script_bytes = rhai::thread_live_bytes();
    std::size_t heap = 0;
    for (int i = 0; i < c.calls; ++i) {
      rhai::Value page = rhai::Value::map();
      page.mut_map().set("kept", kept);
      // The page map is moved in, so the host keeps no reference to it. Otherwise it would still
      // be alive at the check of the script memory below.
      auto r = call_hook_on_page(*p, std::move(page), "https://x.test/");
      ASSERT_EQ(!r, fails) << c.shape << " call " << i << ": " << (r ? "" : r.error().to_string());
      if (r) {
        const std::string columns = "{\"c1\":" + std::to_string(i + 1) + (std::string_view(c.shape) == "array" ? ",\"c2\":3}" : "}");
        ASSERT_EQ(json::serialize(json::Value(r->columns)), columns) << c.shape;
      }
      ASSERT_EQ(rhai::thread_live_bytes(), script_bytes) << c.shape << " call " << i;
      if (i == 1) heap = heap_in_use();  // after the first calls made their lasting buffers
#if !defined(__SANITIZE_ADDRESS__)
      if (i > 1) {
        // The 64 KiB of slack allows for small changes in the allocator's and the state's buffers,
        // yet is only a quarter of one `s`, so even one leaked string fails the check.
        ASSERT_LE(heap_in_use(), heap + (64 << 10)) << c.shape << " call " << i;
      }
#endif
    }
    EXPECT_EQ(p->stats_snapshot().errors, fails ? static_cast<std::uint64_t>(c.calls) : 0u) << c.shape;
    // The counter is stored before the body runs, so calls that throw afterwards are counted too:
    // a failed hook keeps the state it has already set.
    EXPECT_EQ(json::serialize(*p->state->get("n")), std::to_string(c.calls)) << c.shape;
    EXPECT_TRUE(p->enabled.load()) << c.shape;
  }
  ASSERT_EQ(kept.arr().items.size(), 3u);
  // The clean-up must free the page map's reference to `kept` without emptying `kept` itself: the
  // host is its sole holder again, and its three items are intact.
  EXPECT_TRUE(kept.unique());
  EXPECT_EQ(kept.arr().items[2].as_int(), 3);
}

}  // namespace
}  // namespace quarnel::plugins
