/*
 * Binds typed argument records to message functions and serves them by name as MCP JSON. build()
 * fills the map through entry<Args>(), which derives the published argument list from the record's
 * schema and wraps reading and message building in one closure. list() publishes the descriptions,
 * while get() looks a prompt up, runs its closure and turns a failure into an RpcError. Listing
 * and reading start from the same Args type, so what a client is told and what is parsed come from
 * one record.
 */
#include "mcp/server/prompt_catalogue.h"

#include <algorithm>

#include "mcp/params/param_reader.h"
#include "mcp/server/prompt_texts.h"

namespace quarnel::mcp {
namespace json = core::json;
namespace {

// The argument list of a record, from its schema: one argument per property
// in field order, required exactly when the schema requires it.
template <class Args>
json::Array arguments_of() {
  // Held in a local because object, list and properties refer into it; what goes into the result
  // is copied out.
  const json::Value schema = input_schema<Args>();
  const auto& object = schema.as_object();
  std::vector<std::string> required;
  // With no required list the vector stays empty and every argument comes out as optional.
  if (const auto* list = object.find("required"); list && list->is_array()) {
    for (const auto& name : list->as_array()) required.push_back(name.as_string());
  }
  json::Array arguments;
  if (const auto* properties = object.find("properties"); properties && properties->is_object()) {
    for (const auto& [name, property] : properties->as_object()) {
      const auto* description = property.is_object() ? property.as_object().find("description") : nullptr;
      arguments.push_back(json::Object{
          {"name", name},
          {"description", description ? *description : json::Value("")},
          {"required", std::find(required.begin(), required.end(), name) != required.end()}});
    }
  }
  return arguments;
}

// Erases the Args type: the closure keeps just the function pointer, so prompts with different
// records fit one map. The name and description are stored as views, so pass string literals or
// other text that outlives the catalogue.
template <class Args>
PromptEntry entry(std::string_view name, std::string_view description, std::string (*message)(const Args&)) {
  return {name, description, arguments_of<Args>(),
          [message](const json::Value& arguments) -> core::Result<std::string, std::string> {
            auto args = read_params<Args>(arguments);
            // A failed read ends here with the reader's text; get() adds the prefix and the error
            // code.
            if (!args) return core::fail(std::move(args).error());
            return message(*args);
          }};
}

}  // namespace

PromptCatalogue PromptCatalogue::build() {
  PromptCatalogue catalogue;
  // The map key is the entry's own name, and a second entry with the same name would replace the
  // first.
  auto add = [&](PromptEntry e) { catalogue.entries_.insert_or_assign(e.name, std::move(e)); };
  add(entry<AuditArgs>("seo_audit",
                       "Guided technical SEO audit of a crawl: prioritised findings with affected URLs and fixes.",
                       &prompt_seo_audit));
  add(entry<CrawlArg>("find_broken_links",
                      "Find broken links (4xx/5xx, timeouts) in a crawl and where they are linked from.",
                      &prompt_find_broken_links));
  add(entry<CrawlArg>(
      "title_meta_review",
      "Review page titles and meta descriptions: missing, duplicate, too long or short; propose rewrites.",
      &prompt_title_meta_review));
  add(entry<FixFindingsArgs>("fix_findings",
                             "Retrieve every finding of a crawl (or of a new crawl of a URL) with its affected URLs, "
                             "then fix the confirmed findings in the website project.",
                             &prompt_fix_findings));
  add(entry<CrawlArg>("complete_cards",
                      "Complete the AI pages cards of a crawl with the information that is only in the page text, "
                      "quoting the page exactly.",
                      &prompt_complete_cards));
  add(entry<RunArgs>("run_recommendation_tests",
                     "Run the recommendation tests of a crawl: answer each scenario using only the published cards, "
                     "then declare what was missing.",
                     &prompt_run_recommendation_tests));
  return catalogue;
}

// The pointer leads into the map, so it is valid for as long as the catalogue lives. Names match
// byte for byte: "seo-audit" does not find "seo_audit".
const PromptEntry* PromptCatalogue::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

json::Value PromptCatalogue::list() const {
  json::Array prompts;
  for (const auto& [name, entry] : entries_) {
    prompts.push_back(
        json::Object{{"name", entry.name}, {"description", entry.description}, {"arguments", entry.arguments}});
  }
  return json::Object{{"prompts", std::move(prompts)}};
}

core::Result<json::Value, RpcError> PromptCatalogue::get(std::string_view name, const json::Value* arguments) const {
  const PromptEntry* entry = find(name);
  if (!entry) {
    json::Array names;
    for (const auto& [known, _] : entries_) names.emplace_back(known);
    return core::fail(RpcError{rpc_code::invalid_params, "prompt '" + std::string(name) + "' not found",
                               json::Value(json::Object{{"available_prompts", std::move(names)}})});
  }
  // Used when the request has no arguments, so the reader runs as usual: seo_audit, with no
  // required field, builds its text, while find_broken_links reports the missing `crawl_id`.
  static const json::Value kNoArguments = json::Object{};
  auto text = entry->build(arguments ? *arguments : kNoArguments);
  if (!text) {
    // The prefix tells whether arguments were sent, not what failed: an empty object without
    // `crawl_id` gets "Failed to parse parameters: ".
    const std::string_view prefix = arguments ? "Failed to parse parameters: " : "Missing required parameters: ";
    return core::fail(RpcError{rpc_code::invalid_params, std::string(prefix) + text.error(), std::nullopt});
  }
  return json::Value(json::Object{
      {"messages", json::Array{json::Object{{"role", "user"},
                                            {"content", json::Object{{"type", "text"}, {"text", std::move(*text)}}}}}}});
}

}  // namespace quarnel::mcp
