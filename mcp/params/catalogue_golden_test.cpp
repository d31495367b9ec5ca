// The tools/list and prompts/list results as a client sees them, against
// golden files: names, descriptions, hints and every input schema and
// argument list that the records' declarations produce.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json/json.h"
#include "mcp/server/prompt_catalogue.h"
#include "mcp/server/tool_catalogue.h"

namespace quarnel::mcp {
namespace {

void expect_golden(const core::json::Value& listed, const char* file) {
  const auto path = std::filesystem::path(QUARNEL_SOURCE_DIR) / "mcp/params/testdata" / file;
  const std::string text = core::json::serialize(listed, core::json::Form::pretty) + "\n";
  if (std::getenv("QUARNEL_UPDATE_GOLDEN")) std::ofstream(path) << text;
  std::ifstream in(path);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_TRUE(text == golden.str()) << "QUARNEL_UPDATE_GOLDEN=1 rewrites " << path;
}

TEST(CatalogueGolden, ToolsList) {
  expect_golden(ToolCatalogue::build().list(), "tools_list.json");
}

TEST(CatalogueGolden, PromptsList) {
  expect_golden(PromptCatalogue::build().list(), "prompts_list.json");
}

}  // namespace
}  // namespace quarnel::mcp
