// The engine's limits: each ends a run with its own error kind, before the
// stack, the memory or the clock run out; and one compiled script serves
// several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugins/rhai/engine.h"
#include "plugins/rhai/format.h"

namespace quarnel::plugins::rhai {
namespace {

EngineLimits small_limits() {
  EngineLimits l;
  l.max_call_levels = 16;
  l.max_expr_depth = 64;
  l.max_function_expr_depth = 32;
  l.max_operations = 100'000;
  l.max_string_size = 1000;
  l.max_array_size = 100;
  l.max_map_size = 10;
  l.max_memory = 1 << 20;
  return l;
}

ErrorKind kind_of(const Engine& engine, const std::string& script) {
  auto ast = engine.compile(script);
  EXPECT_TRUE(ast) << script << ": " << (ast ? "" : ast.error().to_string());
  if (!ast) return ErrorKind::system;
  auto v = engine.run(**ast);
  EXPECT_FALSE(v) << script << " ran to " << (v ? debug(*v) : "");
  if (v) return ErrorKind::system;
  return v.error().innermost().kind;
}

TEST(RhaiLimits, EachLimitHasItsKind) {
  Engine engine(small_limits());
  struct Case {
    const char* script;
    ErrorKind kind;
  };
  for (const Case& c : {
           Case{"loop {}", ErrorKind::too_many_operations},
           Case{"let i = 0; while true { i += 1; }", ErrorKind::too_many_operations},
           Case{"fn f(n) { f(n + 1) } f(0)", ErrorKind::stack_overflow},
           Case{"let s = \"x\"; loop { s += s; }", ErrorKind::data_too_large},
           Case{"let s = \"x\"; loop { s = s + s; }", ErrorKind::data_too_large},
           Case{"let a = []; loop { a.push(1); }", ErrorKind::data_too_large},
           Case{"let a = [1]; loop { a += a; }", ErrorKind::data_too_large},
           Case{"let m = #{}; let i = 0; loop { m[`k${i}`] = i; i += 1; }", ErrorKind::data_too_large},
           Case{"let s = \"ab\"; s.pad(5000, '.');", ErrorKind::data_too_large},
           // Results of built-in functions are held to the same limits.
           Case{"let s = \"\"; for i in 0..150 { s += \",\"; } s.split(\",\");", ErrorKind::data_too_large},
           Case{"let s = \"\"; for i in 0..150 { s += \"a\"; } s.chars();", ErrorKind::data_too_large},
           Case{"import \"anything\";", ErrorKind::too_many_modules},
           Case{"throw \"mine\";", ErrorKind::runtime},
           // Many values each under their own limit still meet the memory ceiling.
           Case{"let s = \"\"; for i in 0..999 { s += \"x\"; } let all = []; "
                "for i in 0..100 { all.push([s + i, s + i, s + i, s + i, s + i, s + i, s + i, s + i, s + i, s + i]); "
                "all.push([s + i, s + i, s + i, s + i, s + i, s + i, s + i, s + i, s + i, s + i]); } all.len()",
                ErrorKind::data_too_large},
       }) {
    EXPECT_EQ(kind_of(engine, c.script), c.kind) << c.script;
  }
}

TEST(RhaiLimits, LimitErrorsCannotBeCaught) {
  Engine engine(small_limits());
  EXPECT_EQ(kind_of(engine, "try { loop {} } catch { 1 }"), ErrorKind::too_many_operations);
  EXPECT_EQ(kind_of(engine, "fn f(n) { f(n + 1) } try { f(0) } catch { 1 }"), ErrorKind::stack_overflow);
}

TEST(RhaiLimits, CallDepthIsCountedPerCall) {
  Engine engine(small_limits());
  // Sixteen nested calls fit; the seventeenth does not.
  auto ast = engine.compile("fn f(n) { if n > 1 { f(n - 1) } else { 0 } }");
  ASSERT_TRUE(ast);
  EXPECT_TRUE(engine.call_fn(**ast, "f", {Value::integer(16)}));
  auto deeper = engine.call_fn(**ast, "f", {Value::integer(17)});
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error().innermost().kind, ErrorKind::stack_overflow);
}

TEST(RhaiLimits, ExpressionDepthIsCheckedWhileCompiling) {
  Engine engine(small_limits());
  const std::string deep_parens = std::string(200, '(') + "1" + std::string(200, ')');
  auto a = engine.compile(deep_parens);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message, "Expression exceeds maximum complexity");
  // The same nesting inside a function meets the lower function limit.
  const std::string nested = std::string(40, '[') + std::string(40, ']');
  EXPECT_TRUE(engine.compile("let x = " + nested + ";"));
  EXPECT_FALSE(engine.compile("fn f() { " + nested + " }"));
  // Hostile inputs of any depth are refused, never recursed into.
  EXPECT_FALSE(engine.compile(std::string(100000, '{')));
  EXPECT_FALSE(engine.compile(std::string(100000, '-') + "1"));
  EXPECT_FALSE(engine.compile("1" + std::string(50000, '+') + "1"));
  std::string pow_chain = "2";
  for (int i = 0; i < 5000; ++i) pow_chain += " ** 2";
  EXPECT_FALSE(engine.compile(pow_chain));
  std::string interpolations;
  for (int i = 0; i < 40; ++i) interpolations += "`${";
  EXPECT_FALSE(engine.compile(interpolations));
}

TEST(RhaiLimits, DeepValuesAreReleasedAndPrintedWithoutRecursion) {
  EngineLimits l = small_limits();
  l.max_operations = 10'000'000;
  l.max_memory = 256 << 20;
  Engine engine(l);
  auto ast = engine.compile(
      "let a = []; for i in 0..200000 { a = [a]; } let s = a.to_string(); s.len() > 0 && a == a");
  ASSERT_TRUE(ast);
  auto v = engine.run(**ast);
  // Comparing two different deep values would recurse: it is refused; the
  // same value compares equal without a walk, and the value is freed.
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_TRUE(v->as_bool());
}

TEST(RhaiLimits, ProgressCallbackEndsTheRunWithItsValue) {
  Engine engine(small_limits());
  std::uint64_t last = 0;
  engine.on_progress([&](std::uint64_t ops) -> std::optional<Value> {
    EXPECT_EQ(ops % 64, 0u);
    last = ops;
    if (ops >= 640) return Value::string(std::string_view("stop-now"));
    return std::nullopt;
  });
  auto ast = engine.compile("loop {}");
  ASSERT_TRUE(ast);
  auto v = engine.run(**ast);
  ASSERT_FALSE(v);
  const EvalError& e = v.error().innermost();
  EXPECT_EQ(e.kind, ErrorKind::terminated);
  ASSERT_TRUE(e.value.is_string());
  EXPECT_EQ(e.value.string_view(), "stop-now");
  EXPECT_EQ(last, 640u);
}

TEST(RhaiLimits, OperationLimitStopsJustPastIt) {
  EngineLimits l = small_limits();
  l.max_operations = 1000;
  Engine engine(l);
  std::uint64_t seen = 0;
  engine.on_progress([&](std::uint64_t ops) -> std::optional<Value> {
    seen = ops;
    return std::nullopt;
  });
  auto ast = engine.compile("loop {}");
  ASSERT_TRUE(ast);
  auto v = engine.run(**ast);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, ErrorKind::too_many_operations);
  EXPECT_EQ(seen, 960u);  // the last multiple of 64 before 1001
}

TEST(RhaiLimits, CallByNameRunsTheTopLevelFirstInAFreshScope) {
  Engine engine(small_limits());
  std::vector<std::string> printed;
  engine.on_print([&](std::string_view s) { printed.emplace_back(s); });
  auto ast = engine.compile("print(\"top\"); let x = 1; fn hook(v) { v * 2 }");
  ASSERT_TRUE(ast);
  for (int i = 0; i < 2; ++i) {
    auto v = engine.call_fn(**ast, "hook", {Value::integer(21)});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->as_int(), 42);
  }
  EXPECT_EQ(printed, (std::vector<std::string>{"top", "top"}));
  auto missing = engine.call_fn(**ast, "hook", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Function not found: hook ()");
  // An error in the function comes wrapped in a call error naming it.
  auto failing = engine.compile("fn hook(v) { throw \"bad\"; }");
  ASSERT_TRUE(failing);
  auto e = engine.call_fn(**failing, "hook", {Value()});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, ErrorKind::in_function_call);
  EXPECT_EQ(e.error().function, "hook");
  EXPECT_EQ(e.error().innermost().to_string(), "Runtime error: bad (line 1, position 14)");
}

TEST(RhaiLimits, OneCompiledScriptServesManyThreads) {
  EngineLimits l = small_limits();
  l.max_operations = 0;
  l.max_array_size = 0;
  l.max_string_size = 0;
  l.max_map_size = 0;
  Engine engine(l);
  auto ast = engine.compile(R"(
    const WORDS = ["alpha", "beta", "gamma"];
    fn work(seed) {
      let counts = #{};
      let text = "";
      for i in 0..200 {
        let w = WORDS[(seed + i) % 3];
        text += w;
        counts[w] = (counts[w] ?? 0);
      }
      let total = 0;
      let add = |n| total += n;
      for k in counts.keys() { add.call(k.len()); }
      `${seed}:${text.len()}:${total}`
    }
  )");
  // `??` is not part of the language here: the script must not compile.
  ASSERT_FALSE(ast);
  ast = engine.compile(R"(
    fn work(seed) {
      const WORDS = ["alpha", "beta", "gamma"];
      let counts = #{};
      let text = "";
      for i in 0..200 {
        let w = WORDS[(seed + i) % 3];
        text += w;
        if w in counts { counts[w] += 1; } else { counts[w] = 1; }
      }
      let total = 0;
      let add = |n| total += n;
      for k in counts.keys() { add.call(counts[k]); }
      `${text.len()}:${total}`
    }
  )");
  ASSERT_TRUE(ast) << ast.error().to_string();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const int seed = t * 1000 + i;
        int letters = 0;
        for (int k = 0; k < 200; ++k) letters += (seed + k) % 3 == 1 ? 4 : 5;
        auto v = engine.call_fn(**ast, "work", {Value::integer(seed)});
        if (!v || display(*v) != std::to_string(letters) + ":200") ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace quarnel::plugins::rhai
