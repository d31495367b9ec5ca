// Values that only hold each other are freed when their scope closes; what
// is still held from outside stays whole, however many scopes close meanwhile.
#include "plugins/rhai/cycle_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugins/rhai/engine.h"
#include "plugins/rhai/memory.h"

namespace quarnel::plugins::rhai {
namespace {

// A string of 131,072 bytes for the cycles below to hold.
constexpr const char* kBig = "let s = \"x\"; for i in 0..17 { s += s; } ";

TEST(RhaiCycles, ARunFreesTheCyclesItMade) {
  Engine engine;
  for (const char* shape : {
           "let a = [s]; let f = || a.len(); a.push(f); a.len()",
           "let m = #{ s: s }; m.f = || m.len(); m.len()",
           "let f = (); f = || s.len() + f.len(); 2",
           "let a = [s]; let f = || a.len(); for i in 0..1000 { let t = [i]; let g = || t; } a.push(f); a.len()",
       }) {
    auto ast = engine.compile(std::string(kBig) + shape);
    ASSERT_TRUE(ast) << shape;
    const std::int64_t before = thread_live_bytes();
    auto out = engine.run(**ast);
    ASSERT_TRUE(out) << shape << ": " << out.error().to_string();
    EXPECT_EQ(out->as_int(), 2) << shape;
    EXPECT_EQ(thread_live_bytes(), before) << shape;
  }
}

TEST(RhaiCycles, AValueHeldFromOutsideStaysWholeUntilItsScopeCloses) {
  Engine engine;
  auto ast = engine.compile(std::string("fn make() { ") + kBig +
                            "let a = [s]; let f = || a.len(); a.push(f); a } "
                            "fn use(a) { a[1].call() + a[0].len() } "
                            "fn waste() { " + kBig + "let a = [s]; let f = || a.len(); a.push(f); 0 }");
  ASSERT_TRUE(ast);
  const std::int64_t before = thread_live_bytes();
  {
    CycleScope outer;
    auto made = engine.call_fn(**ast, "make", {});
    ASSERT_TRUE(made) << made.error().to_string();
    const std::int64_t holding = thread_live_bytes();
    EXPECT_GT(holding, before + 131072);
    {
      // An inner scope frees its own cycles and leaves the outer one's.
      CycleScope inner;
      ASSERT_TRUE(engine.call_fn(**ast, "waste", {}));
      EXPECT_GT(thread_live_bytes(), holding);
    }
    EXPECT_EQ(thread_live_bytes(), holding);
    EXPECT_EQ(outer.collect(), 0u);  // the result is still held
    auto used = engine.call_fn(**ast, "use", {*made});
    ASSERT_TRUE(used) << used.error().to_string();
    EXPECT_EQ(used->as_int(), 131074);
    EXPECT_EQ(thread_live_bytes(), holding);
  }
  EXPECT_EQ(thread_live_bytes(), before);
}

// A closure that outlived the run that made it holds a cell older than any
// later scope; a later run that writes a cycle through that cell, and is the
// last to hold the closure, frees it too.
TEST(RhaiCycles, ACellOlderThanTheScopeIsFoundWhenWrittenThrough) {
  Engine engine;
  auto ast = engine.compile(std::string("fn make() { let a = (); |x| a = x } ") +
                            "fn close(set) { " + kBig + "let again = set.curry(); set.call([s, again]); 0 }");
  ASSERT_TRUE(ast);
  const std::int64_t before = thread_live_bytes();
  auto set = engine.call_fn(**ast, "make", {});
  ASSERT_TRUE(set) << set.error().to_string();
  std::vector<Value> args;
  args.push_back(std::move(*set));
  ASSERT_TRUE(engine.call_fn(**ast, "close", std::move(args)));
  EXPECT_EQ(thread_live_bytes(), before);
}

}  // namespace
}  // namespace quarnel::plugins::rhai
