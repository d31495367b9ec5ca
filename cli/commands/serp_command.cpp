// `serp`: a title and description as a search-result snippet, measured
// against the default thresholds; nothing of the data directory is read.
#include "analysis/serp_preview.h"
#include "cli/commands/console_output.h"
#include "cli/commands/query_commands.h"
#include "core/config/thresholds.h"
#include "core/json/json.h"

namespace quarnel::cli {

Answer cmd_serp(const SerpArgs& args, const CliContext& context) {
  const analysis::SerpPreview preview =
      analysis::serp_preview(args.title, args.description, args.url, core::default_thresholds());
  if (context.json) {
    if (auto done = print_json(preview); !done) return core::fail(std::move(done).error());
    return 0;
  }
  const auto suffix = [](bool cut) { return std::string(cut ? "  (truncated)" : ""); };
  for (const std::string& line :
       {preview.display_url, preview.title, preview.description, std::string(),
        "title        " + std::to_string(preview.title_px) + " px" + suffix(preview.title_truncated),
        "description  " + std::to_string(preview.description_px) + " px" +
            suffix(preview.description_truncated)}) {
    if (auto done = print_line(line); !done) return core::fail(std::move(done).error());
  }
  return 0;
}

}  // namespace quarnel::cli
