// Plug-in scripts: script kernels (loops, string building, word counts in a
// map, a comparator sort, closures) in our interpreter and, in the same run,
// in lua5.4 with the same work written the way Lua is written; then the
// example plug-ins' on_page over 20,000 page maps. Each kernel counts its
// best of several runs, timed inside the interpreter (start-up and compiling
// aside) in both.
//
// Last line: "plugins: <ms> per page, ratio <x> vs lua5.4", x our kernel
// time over Lua's.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/records/sample_records.h"
#include "plugins/host.h"
#include "plugins/loaded_plugin.h"
#include "service/plugins/plugin_examples.h"
#include "testing/bench_peer.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace {

namespace rhai = quarnel::plugins::rhai;
using Clock = std::chrono::steady_clock;

// Also written into the generated Lua script, so both interpreters take their best from the same
// number of runs.
constexpr int kRuns = 5;

// The two sources must return the same integer: lua_ms compares the checksums as decimal text, so
// a kernel changed on one side only is reported instead of timed.
struct Kernel {
  const char* name;
  std::string rhai;  // fn kernel() returning a checksum
  std::string lua;   // function kernel() returning the same checksum
};

// One text of words for the word-count kernels, the same for both.
std::string words_text() {
  static const char* vocabulary[] = {"crawl", "page", "link", "title", "index", "robot", "site",  "score",
                                     "image", "text",  "alpha", "beta",  "gamma", "delta", "omega", "node"};
  std::string text;
  // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same text on each run.
  // The first step turns 7 into 3429651764: bits 16 and up modulo 16 give 12, "gamma", and bits 8
  // and up modulo 40 give 37, so the text opens with "gamma37". At most 640 different words can
  // occur.
  unsigned x = 7;
  for (int i = 0; i < 60000; ++i) {
    x = x * 1103515245u + 12345u;
    // Spaces go only between words: a leading one would give split(" ") an empty piece that Lua's
    // [^ ]+ skips.
    if (i) text += ' ';
    text += vocabulary[(x >> 16) % 16];
    text += std::to_string((x >> 8) % 40);
  }
  return text;
}

// Script ranges leave out their end while Lua's for includes it, hence 0..2000000 against 0,
// 1999999. The checksums don't depend on map order: word counts sums count times key length, and
// the sort adds its smallest and largest element. The sort's generator keeps x below 2^31, so its
// product stays within a signed 64-bit integer.
std::vector<Kernel> kernels() {
  return {
      {"loops",
       R"(fn kernel() { let s = 0; for i in 0..2000000 { if i % 3 == 0 { s += i % 7; } else { s += 1; } } s })",
       R"(function kernel() local s = 0 for i = 0, 1999999 do if i % 3 == 0 then s = s + i % 7 else s = s + 1 end end return s end)"},
      {"strings",
       R"(fn kernel() { let parts = []; for i in 0..60000 { parts.push(`item-${i};`); } let s = ""; for p in parts { s += p; } s.len() })",
       R"(function kernel() local parts = {} for i = 0, 59999 do parts[#parts + 1] = "item-" .. i .. ";" end return #table.concat(parts) end)"},
      {"word counts",
       R"(fn kernel(text) { let counts = #{}; for w in text.split(" ") { if w in counts { counts[w] += 1; } else { counts[w] = 1; } } let n = 0; for k in counts.keys() { n += counts[k] * k.len(); } n })",
       R"(function kernel(text) local counts = {} for w in string.gmatch(text, "[^ ]+") do counts[w] = (counts[w] or 0) + 1 end local n = 0 for k, c in pairs(counts) do n = n + c * #k end return n end)"},
      {"comparator sort",
       R"(fn kernel() { let a = []; let x = 12345; for i in 0..60000 { x = (x * 1103515245 + 12345) % 2147483648; a.push(x); } a.sort(|p, q| if p < q { -1 } else if p > q { 1 } else { 0 }); a[0] + a[a.len() - 1] })",
       R"(function kernel() local a = {} local x = 12345 for i = 1, 60000 do x = (x * 1103515245 + 12345) % 2147483648 a[#a + 1] = x end table.sort(a, function(p, q) return p < q end) return a[1] + a[#a] end)"},
      {"closures",
       R"(fn kernel() { let total = 0; let add = |v| total += v; let double = |v| v * 2; for i in 0..300000 { add.call(double.call(i)); } total })",
       R"(function kernel() local total = 0 local add = function(v) total = total + v end local double = function(v) return v * 2 end for i = 0, 299999 do add(double(i)) end return total end)"},
  };
}

// Compiles once, outside the timing, then returns the fastest call in milliseconds and leaves the
// kernel's result in checksum for lua_ms to compare.
double ours_ms(const Kernel& k, const std::string& text, std::string& checksum) {
  rhai::EngineLimits limits;
  limits.max_call_levels = 64;
  rhai::Engine engine(limits);
  auto ast = engine.compile(k.rhai);
  if (!ast) quarnel::testing::peer_unavailable("plugins", std::string("kernel does not compile: ") + ast.error().to_string());
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    // Built anew for each run because the call takes the arguments by move, and before the clock
    // starts so that copying the text isn't timed.
    std::vector<rhai::Value> args;
    // The label decides who gets the text: renaming this kernel in the table alone would call its
    // kernel(text) without an argument. The Lua side passes the text to each kernel, as Lua drops
    // surplus arguments.
    if (std::string(k.name) == "word counts") args.push_back(rhai::Value::string(std::string_view(text)));
    const auto start = Clock::now();
    auto v = engine.call_fn(**ast, "kernel", std::move(args));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!v) quarnel::testing::peer_unavailable("plugins", std::string("kernel failed: ") + v.error().to_string());
    checksum = std::to_string(v->as_int());
    best = std::min(best, ms);
  }
  return best;
}

double lua_ms(const Kernel& k, const std::filesystem::path& dir, const std::string& text, const std::string& checksum) {
  const auto script = dir / "kernel.lua";
  const auto input = dir / "words.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before Lua
  // opens it. The script below is written the same way.
  std::ofstream(input, std::ios::binary) << text;
  // The kernel's own source comes first, then a driver that reads the text before any timing and
  // prints one line, the checksum and the best milliseconds.
  std::ofstream(script) << k.lua << "\n"
                        << "local f = io.open(arg[1], 'rb') local text = f:read('a') f:close()\n"
                        << "local best = math.huge local sum\n"
                        << "for run = 1, " << kRuns << " do\n"
                        << "  local start = os.clock() sum = kernel(text) local ms = (os.clock() - start) * 1000\n"
                        << "  if ms < best then best = ms end\n"
                        << "end\n"
                        << "print(string.format('%d %.3f', math.tointeger(sum) or sum, best))\n";
  auto run = quarnel::testing::run_program({"lua5.4", script.string(), input.string()});
  if (!run || run->exit_code != 0) {
    quarnel::testing::peer_unavailable("plugins", "lua5.4 did not run: " + (run ? run->output : run.error()));
  }
  // Needs 64 bits: the closures kernel returns 300000 * 299999 = 89999700000.
  long long sum = 0;
  double ms = 0;
  if (std::sscanf(run->output.c_str(), "%lld %lf", &sum, &ms) != 2 || std::to_string(sum) != checksum) {
    quarnel::testing::peer_unavailable("plugins", std::string(k.name) + ": lua5.4 gave " + run->output +
                                                      ", ours " + checksum);
  }
  return ms;
}

std::vector<quarnel::core::PageRecord> pages(std::size_t n) {
  std::vector<quarnel::core::PageRecord> out;
  const quarnel::core::PageRecord typical = quarnel::core::samples::typical_page_record();
  for (std::size_t i = 0; i < n; ++i) {
    quarnel::core::PageRecord r = typical;
    r.url = "https://example.com/" + std::string(i % 3 == 0 ? "blog" : i % 3 == 1 ? "products" : "about") + "/p" +
            std::to_string(i);
    r.is_internal = true;
    r.fetch.status = 200;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

int main() {
  quarnel::testing::TempDir dir;
  const std::string text = words_text();
  double ours_total = 0;
  double lua_total = 0;
  for (const Kernel& k : kernels()) {
    std::string checksum;
    const double ours = ours_ms(k, text, checksum);
    // Runs after ours_ms, whose checksum it needs.
    const double lua = lua_ms(k, dir.path(), text, checksum);
    std::printf("%-16s ours %8.2f ms  lua5.4 %8.2f ms  (%.2fx)\n", k.name, ours, lua, ours / lua);
    ours_total += ours;
    lua_total += lua;
  }

  quarnel::plugins::PluginHost host(quarnel::plugins::PluginLimits{});
  for (const auto& example : quarnel::service::example_plugins()) {
    auto loaded = host.load_source(example.text);
    if (!loaded) quarnel::testing::peer_unavailable("plugins", loaded.error().to_string());
  }
  // Built before the clock starts, so only the hook passes are timed.
  const auto records = pages(20000);
  quarnel::core::CrawlConfig config;
  if (!records.empty()) config.start_urls = {records.front().url};
  std::size_t results = 0;
  const auto start = Clock::now();
  for (const auto& r : records) {
    for (const auto& result : host.page_pass(r, config)) {
      if (result.error) quarnel::testing::peer_unavailable("plugins", *result.error);
      // Counts hook results, not pages: one page can add several or none.
      ++results;
    }
  }
  // The time of one page through all loaded examples together, not per plug-in.
  const double per_page = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / records.size();
  std::printf("examples' on_page: %zu pages, %zu results, %.3f ms per page\n", records.size(), results, per_page);
  // The ratio rests on the kernel totals alone, so longer kernels weigh more; the examples'
  // per-page time has no part in it.
  const double ratio = quarnel::testing::measured_ratio("plugins", "lua5.4", ours_total, lua_total);
  std::printf("plugins: %.3f ms per page, ratio %.2f vs lua5.4\n", per_page, ratio);
  return 0;
}
