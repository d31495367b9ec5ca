// The engine's limits: each ends a run with its own error kind, before the
// stack, the memory or the clock run out; and one compiled script serves
// several threads at once.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/async/blocking_pool.h"
#include "plugins/rhai/engine.h"
#include "plugins/rhai/format.h"
#include "plugins/rhai/parser.h"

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

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Runs `body` on a thread of a blocking pool, the kind of thread hooks run
// on, with the stack such threads get rather than the main thread's.
void on_pool_thread(const std::function<void()>& body) {
  core::async::BlockingPool pool(1, "limits-test");
  std::promise<void> done;
  ASSERT_TRUE(pool.post([&] {
    body();
    done.set_value();
  }));
  done.get_future().wait();
}

// Runs `body` on a thread of its own with a stack of exactly `bytes` (the
// C library would hand out a larger cached one), over a guard page.
void on_stack_of(std::size_t bytes, const std::function<void()>& body) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer starts no thread on a stack under about 900 KB.
  bytes = std::max<std::size_t>(bytes, std::size_t{1} << 20);
#endif
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* block = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  ASSERT_EQ(mprotect(block, page, PROT_NONE), 0);
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstack(&attr, static_cast<char*>(block) + page, bytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  munmap(block, bytes + page);
}

// A chain of operators, calls, indexes or properties is read in a loop but
// evaluated one frame per link: a chain long enough to pass the end of a
// thread's stack fails to compile, however it is built, and so does any
// other shape too deep to evaluate. Scripts of ordinary length still run.
TEST(RhaiLimits, ChainsTooLongToEvaluateFailToCompile) {
  Engine engine(small_limits());
  const std::vector<std::string> too_deep = {
      "let x = 1" + repeated(" + 1", 100'000) + "; x",
      "let t = true; t" + repeated(" && t", 60'000),
      "let t = false; t" + repeated(" || t", 60'000),
      "let s = 1; s" + repeated(".to_string().len()", 12'000),
      "let s = 1; s" + repeated(" < 2 == true", 30'000),
      "let a = [0]; a" + repeated("[0]", 20'000),
      "let m = #{}; m" + repeated(".a", 20'000),
      "let m = #{}; m" + repeated(".a", 20'000) + " = 1;",
      "let a = []; a" + repeated("[0]", 20'000) + ".push(1);",
      "`${1" + repeated(" + 1", 20'000) + "}`",
      "fn f(x) { x" + repeated(" * 1", 20'000) + " }",
      "let f = || 1" + repeated(" - 1", 20'000) + ";",
      "let t = true; " + repeated("!", 20'000) + "t",
      "let n = 1; " + repeated("- ", 20'000) + "n",
      "let n = 1; " + repeated("if n == 1 { 1 } else ", 20'000) + "{ 2 }",
      "let f = " + repeated("|| ", 20'000) + "1;",
      "let f = " + repeated("|| ", 300) + "1;",
      "let f = " + repeated("|x| ", 20'000) + "1;",
  };
  const std::vector<std::pair<std::string, std::string>> ordinary = {
      {"let x = 1" + repeated(" + 1", 199) + "; x", "200"},
      {"let x = 1" + repeated(" + 1", 900) + "; x", "901"},
      {"let t = true; t" + repeated(" && t", 300), "true"},
      {"let s = 1; s" + repeated(".to_string().len()", 50), "1"},
      {"let m = #{a: 1}; m" + repeated(".to_string()", 100) + ".len()", "9"},
  };
  on_pool_thread([&] {
    for (const std::string& script : too_deep) {
      auto ast = engine.compile(script);
      ASSERT_FALSE(ast) << script.substr(0, 60);
      EXPECT_EQ(ast.error().message, kComplexityError) << script.substr(0, 60);
      EXPECT_TRUE(ast.error().pos.known());
    }
    for (const auto& [script, value] : ordinary) {
      auto ast = engine.compile(script);
      ASSERT_TRUE(ast) << script.substr(0, 60) << ": " << ast.error().to_string();
      auto v = engine.run(**ast);
      ASSERT_TRUE(v) << script.substr(0, 60) << ": " << v.error().to_string();
      EXPECT_EQ(display(*v), value) << script.substr(0, 60);
    }
  });
}

// Deep expressions in nested calls, or a thread with little stack, meet
// the end of the stack before any limit: the run stops with a stack
// overflow and the parser refuses the script, instead of the process
// falling over.
TEST(RhaiLimits, TheEndOfTheStackIsAnErrorNotACrash) {
  EngineLimits unlimited = small_limits();
  unlimited.max_call_levels = 0;
  unlimited.max_expr_depth = 0;
  unlimited.max_function_expr_depth = 0;
  unlimited.max_operations = 0;
  Engine engine(unlimited);
  const std::string deep_calls = "fn f(n) { if n == 0 { 0 } else { f(n - 1)" + repeated(".to_string().len()", 400) +
                                 " } } f(100000)";
  const std::string deep_nesting = repeated("[", 250) + repeated("]", 250);
  auto ast = engine.compile(deep_calls);
  ASSERT_TRUE(ast) << ast.error().to_string();
  for (std::size_t stack : {std::size_t{512} << 10, std::size_t{2} << 20}) {
    on_stack_of(stack, [&] {
      auto v = engine.run(**ast);
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error().innermost().kind, ErrorKind::stack_overflow);
      EXPECT_EQ(v.error().innermost().message, "Stack overflow");
    });
  }
  on_stack_of(kParseStackReserve + (16 << 10), [&] {
    auto nested = engine.compile(deep_nesting);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message, kComplexityError);
  });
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
