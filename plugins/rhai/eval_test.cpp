// The language as scripts see it: each case is a script and the debug text
// of its value, or the start of the error it fails with.
#include <gtest/gtest.h>

#include <string>

#include "plugins/rhai/engine.h"
#include "plugins/rhai/format.h"

namespace quarnel::plugins::rhai {
namespace {

// Small bounds let a runaway script end soon, yet they must leave room for the scripts below:
// fact(10) nests ten calls against a limit of sixteen, and the largest map reaches 90 keys against
// a limit of 100. A new case that needs more has to raise the value here.
EngineLimits test_limits() {
  EngineLimits l;
  l.max_call_levels = 16;
  l.max_operations = 1'000'000;
  l.max_string_size = 1 << 16;
  l.max_array_size = 1000;
  l.max_map_size = 100;
  l.max_memory = 64 << 20;
  return l;
}

// Folds the three possible outcomes into one string, so a table row needs a single expected text.
// A script that returns a string can't be mistaken for a failure, because debug() puts it in
// quotes.
std::string eval_text(const Engine& engine, const std::string& script) {
  auto ast = engine.compile(script);
  if (!ast) return "compile: " + ast.error().to_string();
  // The first star opens the result of compile, the second follows the pointer it holds.
  auto v = engine.run(**ast);
  if (!v) return "error: " + v.error().to_string();
  return debug(*v);
}

struct Case {
  const char* script;
  const char* expected;
};

void run_cases(std::initializer_list<Case> cases) {
  // One engine serves the whole table. Several rows define their own function f with different
  // bodies, so the table also depends on a definition staying with the script that made it.
  Engine engine(test_limits());
  for (const Case& c : cases) {
    const std::string got = eval_text(engine, c.script);
    const std::string want = c.expected;
    // Errors are matched by their start, which lets a row leave out the position and other
    // trailing text. The "1 % 0" row relies on this: it names just "Division by zero".
    if (want.starts_with("error: ") || want.starts_with("compile: ")) {
      EXPECT_TRUE(got.starts_with(want)) << c.script << "\n got: " << got;
    } else {
      // Values have to match in full, including quotes and the ".0" of a whole float.
      EXPECT_EQ(got, want) << c.script;
    }
  }
}

// Integer division cuts toward zero and the remainder takes the sign of the left side: -7 / 2 is
// -3, and -7 % 3 is -1. Powers group from the right, so 2 ** 3 ** 2 is 2 ** 9 = 512. The radix row
// adds 255 + 3 + 8 = 266, and the to_int row adds 3 + 65 = 68.
TEST(RhaiEval, NumbersAndArithmetic) {
  // The two rows with 9223372036854775808 belong together: with a minus sign it is the smallest
  // integer, without one it is refused at compile time. Dividing by zero fails for integers but
  // gives inf as soon as one side is a float.
  run_cases({
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"7 / 2", "3"},
      {"-7 / 2", "-3"},
      {"-7 % 3", "-1"},
      {"2 ** 10", "1024"},
      {"2 ** 3 ** 2", "512"},
      {"1 << 4", "16"},
      {"0xff + 0b11 + 0o10", "266"},
      {"1_000_000", "1000000"},
      {"1 + 2.5", "3.5"},
      {"10 / 4.0", "2.5"},
      {"3.0", "3.0"},
      {"1e20", "1e20"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775807 + 1", "error: Integer overflow: 9223372036854775807 + 1"},
      {"1 / 0", "error: Division by zero: 1 / 0"},
      {"1 % 0", "error: Division by zero"},
      {"2 ** -1", "error: Integer raised to a negative power"},
      {"1.0 / 0", "inf"},
      {"1 == 1.0", "true"},
      {"1 < 2.5", "true"},
      {"\"a\" < \"b\"", "true"},
      {"1 == \"1\"", "false"},
      {"1 != \"1\"", "true"},
      {"9223372036854775808", "compile: Integer literal is too large"},
      {"abs(-5) + max(2, 7) + min(3, 1)", "13"},
      {"floor(2.7) + ceiling(2.1)", "5.0"},
      {"parse_int(\" 42 \") + parse_int(\"ff\", 16)", "297"},
      {"parse_int(\"4x\")", "error: Runtime error: Error parsing integer number '4x'"},
      {"parse_float(\"2.5\")", "2.5"},
      {"to_int(3.9) + to_int('A')", "68"},
  });
}

// Lengths and indexes count characters, not bytes: the é of "héllo" takes two bytes, yet len() is
// 5 and index_of('l') is 2. Negative positions count from the end. The second argument of
// sub_string is a length, so (1, 3) gives "ell".
TEST(RhaiEval, StringsAndCharacters) {
  run_cases({
      {"\"ab\" + \"cd\"", "\"abcd\""},
      {"\"n=\" + 42", "\"n=42\""},
      {"'a' + 'b'", "\"ab\""},
      {"\"héllo\".len()", "5"},
      {"\"héllo\"[1]", "'é'"},
      {"\"héllo\"[-1]", "'o'"},
      {"\"abc\"[5]", "error: String index 5 out of bounds"},
      {"let s = \"abc\"; s[0] = 'X'; s", "\"Xbc\""},
      {"\"a,b,,c\".split(\",\")", "[\"a\", \"b\", \"\", \"c\"]"},
      {"\"k=v\".split('=')", "[\"k\", \"v\"]"},
      {"let s = \"  pad \\t\"; s.trim(); s", "\"pad\""},
      {"\"ÀB\".to_lower()", "\"àb\""},
      {"\"straße\".to_upper()", "\"STRASSE\""},
      {"\"hello\".contains(\"ell\") && \"hello\".contains('o')", "true"},
      {"\"ell\" in \"hello\"", "true"},
      {"'z' in \"hello\"", "false"},
      {"\"héllo\".index_of('l')", "2"},
      {"\"hello\".index_of(\"x\")", "-1"},
      {"\"hello\".sub_string(1, 3)", "\"ell\""},
      {"\"hello\".sub_string(-3)", "\"llo\""},
      {"let s = \"aXbX\"; s.replace(\"X\", \"-\"); s", "\"a-b-\""},
      {"\"ab\".chars()", "['a', 'b']"},
      {"let x = 3; `x is ${x + 1}!`", "\"x is 4!\""},
      {"`a ${ `b ${1 + 1}` } c`", "\"a b 2 c\""},
      {"`multi\nline`", "\"multi\\nline\""},
      {"\"tab\\there\\u00e9\"", "\"tab\\there\u00e9\""},
      {"\"line \\\n     continued\"", "\"line continued\""},
      {"\"abc\" * 2", "error: Function not found: * (string, i64)"},
      {"\"x\".starts_with(\"x\") && \"x\".ends_with(\"x\")", "true"},
      {"let s = \"ab\"; s.pad(5, '.'); s", "\"ab...\""},
  });
}

// Assigning an array copies its value: pushing to b leaves a at three elements. The row with pop()
// fixes the order of evaluation, since 3 + 2 = 5 holds when pop() runs before len(), while the
// other order would give 6. With += a plain value is appended as one element, and an array is
// appended element by element.
TEST(RhaiEval, ArraysMapsAndRanges) {
  // Maps list their keys in sorted order whatever the order of insertion. A missing property reads
  // as unit, whereas an array index out of bounds is an error. In a for loop with two names the
  // item comes first and the counter second. The sort callback y - x is positive when y is larger,
  // which gives descending order.
  run_cases({
      {"let a = [1, 2, 3]; a.push(4); a", "[1, 2, 3, 4]"},
      {"let a = [1, 2, 3]; let b = a; b.push(4); a", "[1, 2, 3]"},
      {"let a = [1, 2, 3]; a[-1]", "3"},
      {"let a = [1, 2, 3]; a[3]", "error: Array index 3 out of bounds"},
      {"let a = [[1], [2]]; a[1][0] = 5; a", "[[1], [5]]"},
      {"let a = [3, 1, 2]; a.sort(); a", "[1, 2, 3]"},
      {"let a = [\"b\", \"a\"]; a.sort(); a", "[\"a\", \"b\"]"},
      {"let a = [3, 1, 2]; a.sort(|x, y| y - x); a", "[3, 2, 1]"},
      {"let a = [1, \"x\"]; a.sort(); a", "error: Runtime error: Elements of different"},
      {"[1, 2, 3].filter(|x| x > 1)", "[2, 3]"},
      {"[1, 2, 3].map(|x| x * 2)", "[2, 4, 6]"},
      {"[1, 2, 3].reduce(|s, x| s + x, 0)", "6"},
      {"2 in [1, 2]", "true"},
      {"[1, 2] + [3]", "[1, 2, 3]"},
      {"let a = [1]; a += 2; a += [3, 4]; a", "[1, 2, 3, 4]"},
      {"let a = [1, 2, 3]; a.pop() + a.len()", "5"},
      {"let m = #{b: 1, a: 2}; m.keys()", "[\"a\", \"b\"]"},
      {"let m = #{b: 1, a: 2}; m", "#{\"a\": 2, \"b\": 1}"},
      {"let m = #{}; m.x = 1; m[\"y z\"] = 2; m", "#{\"x\": 1, \"y z\": 2}"},
      {"let m = #{a: #{b: 1}}; m.a.b += 5; m.a.b", "6"},
      {"let m = #{}; m.missing", "()"},
      // One read of a property over maps that hold the key at other places, or not at all.
      {"let f = |m| m.b; [f.call(#{a: 1, b: 2}), f.call(#{b: 3}), f.call(#{a: 1, c: 2}), f.call(#{b: 4, z: 1})]",
       "[2, 3, (), 4]"},
      {"let m = #{a: 1}; \"a\" in m", "true"},
      {"let m = #{a: 1}; m.remove(\"a\"); m.len()", "0"},
      {"#{a: 1, a: 2}", "compile: Duplicated property 'a'"},
      {"let n = 0; for i in 0..5 { n += i; } n", "10"},
      {"let n = 0; for i in 1..=5 { n += i; } n", "15"},
      {"3 in 1..5", "true"},
      {"let out = []; for (x, i) in [\"a\", \"b\"] { out.push(`${i}${x}`); } out", "[\"0a\", \"1b\"]"},
      {"let n = 0; for c in \"héllo\" { n += 1; } n", "5"},
      {"for x in 5 {}", "error: For loop expects an iterable type"},
      {"let a = []; a.len() == 0 && a.is_empty()", "true"},
      {"type_of([]) + type_of(#{}) + type_of(1..2) + type_of(()) + type_of('c')", "\"arraymaprange()char\""},
  });
}

// As 37 and 90 share no factor, (i * 37) % 90 meets each key from 0 to 89 once, in scattered
// order. Removing the multiples of 3 leaves 60 keys. k89 holds 17, because 17 * 37 = 629 and 629 %
// 90 = 89, and the removed k3 reads as unit. The second script checks that writing to a copy
// leaves the first map alone.
TEST(RhaiEval, LargeMapsStaySortedAndFindEveryKey) {
  // Past sixteen keys a map looks keys up through its index, which must
  // follow every insertion and removal.
  run_cases({
      {"let m = #{}; for i in 0..90 { m[`k${(i * 37) % 90}`] = i; } "
       "for i in 0..90 { if i % 3 == 0 { m.remove(`k${i}`); } } "
       "let ok = true; for i in 0..90 { let has = `k${i}` in m; if has == (i % 3 == 0) { ok = false; } } "
       "let keys = m.keys(); let sorted = keys; sorted.sort(); [ok, keys == sorted, m.len(), m.k89, m.k3]",
       "[true, true, 60, 17, ()]"},
      {"let m = #{}; for i in 0..40 { m[`x${i}`] = i; } let c = m; c.x1 = 100; [m.x1, c.x1, c.len()]", "[1, 100, 40]"},
  });
}

// Blocks and ifs are expressions: they give their last value, and an if whose condition fails
// gives unit when there is no else. The continue row sums the odd numbers, 1 + 3 + 5 + 7 + 9 = 25.
// An inner let hides the outer variable until its block ends.
TEST(RhaiEval, ControlFlow) {
  // Assigning to a constant is refused at compile time, but a method that would change one is
  // refused when it runs, hence the different prefixes. The undefined_function row passes because
  // && doesn't evaluate its right side after false.
  run_cases({
      {"let x = if 1 > 2 { \"a\" } else { \"b\" }; x", "\"b\""},
      {"if false { 1 }", "()"},
      {"let x = 5; if x < 3 { 1 } else if x < 6 { 2 } else { 3 }", "2"},
      {"let i = 0; while i < 10 { i += 1; } i", "10"},
      {"let i = 0; loop { i += 1; if i == 7 { break; } } i", "7"},
      {"let r = loop { break 42; }; r", "42"},
      {"let n = 0; for i in 0..10 { if i % 2 == 0 { continue; } n += i; } n", "25"},
      {"let i = 0; do { i += 1; } while i < 3; i", "3"},
      {"let i = 0; do { i += 1; } until i >= 3; i", "3"},
      {"if 1 { 2 }", "error: Data type incorrect: i64 (expecting bool)"},
      {"break;", "compile: 'break' is not inside a loop"},
      {"{ let x = 1; x + 1 }", "2"},
      {"let x = 1; { let x = 2; } x", "1"},
      {"let x = 1; let x = x + 1; x", "2"},
      {"const X = 1; X = 2;", "compile: Cannot assign to constant 'X'"},
      {"const A = [1]; A.push(2);", "error: Cannot modify constant 'A'"},
      {"y", "error: Variable not found: y"},
      {"true && false || true", "true"},
      {"false && undefined_function()", "false"},
      {"1 && true", "error: Data type incorrect: i64 (expecting bool)"},
  });
}

// Named functions don't see the variables around them, while closures share the ones they use: two
// calls of || n += 1 turn 1 into 3 in the outer n. A captured variable also outlives its function,
// as the k of make() shows.
TEST(RhaiEval, FunctionsClosuresAndPointers) {
  // The value of the last statement is returned even after a semicolon, so f() with the body 1;
  // gives 1. curry fixes leading arguments: 6 is bound first and 7 comes with the call. Called as
  // a method, a function gets the receiver as this and can change it, which makes x 6.
  run_cases({
      {"fn add(a, b) { a + b } add(2, 3)", "5"},
      {"fn f(x) { return x * 2; 99 } f(4)", "8"},
      {"fn f() { 1; } f()", "1"},
      {"let y = 1; fn f() { y } f()", "error: Error in call to function 'f': Variable not found: y"},
      {"fn later() { 7 } let v = later(); v", "7"},
      {"fn fact(n) { if n <= 1 { 1 } else { n * fact(n - 1) } } fact(10)", "3628800"},
      {"fn deep(n) { deep(n + 1) } deep(0)", "error: Error in call to function 'deep'"},
      {"let f = |x| x + 1; f.call(41)", "42"},
      {"let f = |x| x + 1; f(41)", "42"},
      {"let f = |x| x + 1; call(f, 1)", "2"},
      {"fn double(x) { x * 2 } let f = Fn(\"double\"); f.call(21)", "42"},
      {"let n = 1; let f = || n += 1; f.call(); f.call(); n", "3"},
      {"let total = 0; [1, 2, 3].map(|x| { total += x; x }); total", "6"},
      {"let m = #{a: false}; let f = || { m.a = true; m[\"b\"] = 1; }; f.call(); m", "#{\"a\": true, \"b\": 1}"},
      {"let f = |a, b| a * b; let g = f.curry(6); g.call(7)", "42"},
      {"fn make() { let k = 10; |x| x + k } let g = make(); g.call(1)", "11"},
      {"let a = 1; let f = || { let g = || a * 5; g.call() }; f.call()", "5"},
      {"fn inc() { this += 1; } let x = 5; x.inc(); x", "6"},
      {"let obj = #{v: 2, get: || this.v * 10}; obj.get()", "20"},
      {"nope(1)", "error: Function not found: nope (i64)"},
      {"fn f(a, a) {}", "compile: Duplicated parameter 'a'"},
      {"fn f() {} fn f() {}", "compile: Function 'f' with this number of parameters is already defined"},
      {"{ fn f() {} }", "compile: Functions can only be defined at the global level"},
      {"eval(\"1\")", "compile: 'eval' is disabled"},
      {"Fn(\"eval\")", "error: Runtime error: 'eval' is disabled"},
  });
}

// A catch variable receives the thrown value itself, so a map keeps its fields, and an error
// thrown inside a function arrives without the "Error in call" wrapping. Failures of the language
// itself, such as 1 / 0, arrive as strings.
TEST(RhaiEval, ThrowTryCatch) {
  run_cases({
      {"try { throw \"boom\"; } catch (e) { `caught ${e}` }", "\"caught boom\""},
      {"try { throw #{code: 7}; } catch (e) { e.code }", "7"},
      {"try { 1 / 0 } catch (e) { type_of(e) }", "\"string\""},
      {"try { let x = 1; x } catch { 0 }", "1"},
      {"throw 42;", "error: Runtime error: 42"},
      {"fn f() { throw \"inner\"; } try { f() } catch (e) { e }", "\"inner\""},
  });
}

TEST(RhaiEval, CompileErrorsCarryTheirPosition) {
  Engine engine(test_limits());
  struct C {
    const char* script;
    const char* message;
    std::uint32_t line;
    std::uint32_t column;
  };
  for (const C& c : {
           C{"let x = ;", "Unexpected this symbol", 1, 9},
           C{"let a = 1;\nlet b = (2;\n", "Expecting ')' to close the parenthesis", 2, 11},
           C{"\"open", "Unterminated string", 1, 1},
           C{"let x = 1\nlet y = 2;", "Expecting ';' to terminate this statement", 2, 1},
           C{"fn f( {}", "Expecting a parameter name for function 'f'", 1, 7},
           C{"x.", "Expecting a property or method name after '.'", 1, 3},
           C{"/* never closed", "Unterminated block comment", 1, 1},
           C{"let s = \"\\q\";", "Invalid escape sequence: '\\q'", 1, 11},
           C{"import \"x\" as y; 1 + @", "Unknown symbol '@'", 1, 22},
       }) {
    auto ast = engine.compile(c.script);
    // The lines below read ast.error(), which needs a failed compile, so a script that compiles by
    // mistake ends the test here.
    ASSERT_FALSE(ast) << c.script;
    EXPECT_EQ(ast.error().message, c.message) << c.script;
    EXPECT_EQ(ast.error().pos.line, c.line) << c.script;
    EXPECT_EQ(ast.error().pos.column, c.column) << c.script;
  }
}

TEST(RhaiEval, RunErrorsCarryTheirPosition) {
  Engine engine(test_limits());
  auto ast = engine.compile("let a = 1;\nlet b = a +\n   \"x\" * 2;");
  ASSERT_TRUE(ast);
  auto v = engine.run(**ast);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().to_string(), "Function not found: * (string, i64) (line 3, position 8)");
}

// Calls find the host functions bound when the script was compiled, and
// those registered after it, which also shadow the language's own.
TEST(RhaiEval, HostFunctionsRegisteredAfterCompiling) {
  Engine engine(test_limits());
  engine.register_fn("early", {kInt}, [](NativeContext&, std::span<Value> a) { return Value::integer(a[0].as_int() + 1); });
  // The script compiles although late is unknown, since a missing function is an error of the run.
  // 2.early() passes 2 as the first argument.
  auto ast = engine.compile("[early(1), 2.early(), late(3), [1, 2].len()]");
  ASSERT_TRUE(ast);
  auto before = engine.run(**ast);
  ASSERT_FALSE(before);
  EXPECT_TRUE(before.error().to_string().starts_with("Function not found: late (i64)")) << before.error().to_string();
  engine.register_fn("late", {kInt}, [](NativeContext&, std::span<Value> a) { return Value::integer(a[0].as_int() * 10); });
  // Same name and parameter type as the language's own len for arrays, so the -1 shows which of
  // the two was called.
  engine.register_fn("len", {kArray}, [](NativeContext&, std::span<Value>) { return Value::integer(-1); });
  // The same compiled script runs again, which proves that the lookup isn't frozen at compile
  // time: 1 + 1, 2 + 1, 3 * 10 and the replaced len.
  auto after = engine.run(**ast);
  ASSERT_TRUE(after) << after.error().to_string();
  EXPECT_EQ(debug(*after), "[2, 3, 30, -1]");
}

}  // namespace
}  // namespace quarnel::plugins::rhai
