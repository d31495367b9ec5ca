// The program's own scripts that run inside a rendered page: the DOM
// snapshot (rendered HTML with open shadow roots and same-origin frames
// inlined), the performance measurement, the accessibility engine (axe-core,
// compiled in at build time) and the accessibility run. Each is one
// Runtime.evaluate expression; options are substituted into the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::render {

// The engine's version, as its script text announces it.
inline constexpr std::string_view kAxeCoreVersion = "4.14.0";

// A function expression applied at once to ({shadow: ..., iframes: ...}).
std::string dom_snapshot_script(bool shadow, bool iframes);
// An async function's promise; resolves to the JSON text of the metrics.
std::string_view performance_script();
// The axe-core engine: evaluated once per page, it defines the global `axe`.
std::string_view axe_engine_script();
// The accessibility run over the whole document with the rule tags filled
// in (an empty list runs every rule); resolves to the trimmed result's JSON.
std::string axe_run_script(const std::vector<std::string>& tags);

}  // namespace quarnel::render
