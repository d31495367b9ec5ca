// Product cards, their AI-file export and the recommendation tests of the
// loaded crawl; and the plug-ins: the list, the switches, the reload summary
// and a plug-in's own tab.
#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "core/json/json.h"

namespace quarnel::app {
namespace fs = std::filesystem;
namespace {

// Turns a finished service call into the backend's own result, so a failure reaches the caller as
// text. The result is taken by value, which lets a large payload such as a scenario list be moved
// out instead of copied.
template <class T>
Failable<T> answer(service::ServiceResult<T> result) {
  if (!result) return core::fail(service_error_text(result.error()));
  // A void result has no value to dereference, so this branch must be chosen at compile time;
  // success is then a default-built Failable.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace

// Gives a plug-in's JSON value as the plain text of a table cell. A string loses its quotes and
// null becomes an empty cell; the rest stays JSON, so 12 reads as "12" and a nested array as its
// JSON text.
std::string json_cell_text(const core::json::Value& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.as_string();
  return core::json::serialize(value);
}

Failable<CardBuildSummary> ServiceBackend::build_cards() {
  auto id = impl_->loaded_crawl_id();
  // This error already comes from the backend and is passed on as it is; only errors of the
  // service go through service_error_text. The service is not asked at all without a loaded crawl.
  if (!id) return core::fail(std::move(id).error());
  auto built = impl_->run(impl_->service.build_cards(*id));
  if (!built) return core::fail(service_error_text(built.error()));
  return CardBuildSummary{built->cards, built->without_html};
}

Failable<store::CardPage> ServiceBackend::list_cards(const store::CardQuery& query) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto list = impl_->run(impl_->service.list_cards(*id, query));
  if (!list) return core::fail(service_error_text(list.error()));
  // The offset is the one the service answered with, not the one in the query.
  return store::CardPage{std::move(list->rows), list->total, list->offset, list->without_html};
}

std::optional<core::CardsExportOptions> ServiceBackend::cards_export_options() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return std::nullopt;
  auto options = impl_->run(impl_->service.last_cards_export_options(*id));
  // Three cases end as nullopt: no loaded crawl, a failed call, and a successful call that holds
  // no options. The caller cannot tell them apart.
  return options ? std::move(*options) : std::nullopt;
}

Failable<CardCopyCounts> ServiceBackend::copy_from_crawl(const std::string& other_crawl_id) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  // The other crawl by its id when it is open, else the text names its file.
  fs::path source(other_crawl_id);
  // A failed lookup is not reported here: the text stays as the path, and copy_cards_from_crawl
  // decides what to make of it. The loaded crawl is the target, the other one the source.
  if (auto other = impl_->service.get_crawl(other_crawl_id)) source = (*other)->path;
  auto copied = impl_->run(impl_->service.copy_cards_from_crawl(*id, source.string()));
  if (!copied) return core::fail(service_error_text(copied.error()));
  return CardCopyCounts{copied->properties, copied->scenarios};
}

Failable<core::Card> ServiceBackend::get_card(const std::string& url, CardView view) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  // The service takes a flag, so any view but published asks for the same, unpublished variant.
  return answer(impl_->run(impl_->service.get_card(*id, url, view == CardView::published)));
}

Failable<void> ServiceBackend::decide_card_property(const std::string& url, const std::string& property_key,
                                                    PropertyDecision decision) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  // Only accept passes true; any other decision reaches the service as false.
  return answer(impl_->run(
      impl_->service.decide_card_property(*id, url, property_key, decision == PropertyDecision::accept)));
}

Failable<std::uint64_t> ServiceBackend::export_cards(const core::CardsExportOptions& options,
                                                     const std::string& folder) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  return answer(impl_->run(impl_->service.export_ai_files(*id, options, fs::path(folder))));
}

// Called directly, not through impl_->run as the build is, and without looking up the loaded
// crawl.
void ServiceBackend::cancel_card_build() { impl_->service.cancel_card_build(); }

std::string ServiceBackend::default_cards_export_dir() {
  auto id = impl_->loaded_crawl_id();
  // Without a crawl: the folder the crawls' own folders go into.
  if (!id) return impl_->service.default_cards_export_dir("").parent_path().string();
  return impl_->service.default_cards_export_dir(*id).string();
}

Failable<std::vector<store::Scenario>> ServiceBackend::list_scenarios() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  return answer(impl_->run(impl_->service.list_scenarios(*id)));
}

Failable<store::Scenario> ServiceBackend::save_scenario(const store::Scenario& scenario) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  // The fields are matched by position, so this order must follow ScenarioInput; two swapped texts
  // would still compile.
  service::ScenarioInput input{scenario.id,      scenario.name,  scenario.need, scenario.expected,
                               scenario.must_not, scenario.scope, scenario.draft};
  return answer(impl_->run(impl_->service.save_scenario(*id, std::move(input))));
}

Failable<void> ServiceBackend::delete_scenario(const std::string& scenario_id) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  return answer(impl_->run(impl_->service.delete_scenario(*id, scenario_id)));
}

Failable<std::vector<store::TestRun>> ServiceBackend::list_test_runs() {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  return answer(impl_->run(impl_->service.list_test_runs(*id)));
}

// --- Plug-ins ---------------------------------------------------------------------------

std::vector<PluginRow> ServiceBackend::list_plugins() {
  std::vector<PluginRow> rows;
  for (const plugins::PluginInfo& info : impl_->service.list_plugins()) {
    // The reason of an automatic switch-off, else the last failure.
    std::optional<std::string> status = info.stats.disabled_reason ? info.stats.disabled_reason : info.stats.last_error;
    // Filled by position too. The info is const, so its texts are copied; only the local status
    // can be moved.
    rows.push_back({info.id, info.name, info.version, info.description, info.author, info.tab_title, std::move(status),
                    info.enabled, info.hooks});
  }
  return rows;
}

void ServiceBackend::set_plugin_enabled(const std::string& plugin_id, bool enabled) {
  auto done = enabled ? impl_->service.enable_plugin(plugin_id) : impl_->service.disable_plugin(plugin_id);
  // The method returns nothing, so a notice is the one way a failed switch is shown; success is
  // silent.
  if (!done) impl_->push_notice(true, impl_->error_text(done.error()));
}

std::string ServiceBackend::reload_plugins() {
  const service::PluginReload report = impl_->service.reload_plugins();
  // The loaded count is given even when it is 0. The removed part is joined on without a
  // separator, so its translation has to bring one, and each failure gets a line of its own, as in
  // "name: error".
  std::string text = translate_plural("backend.plugins.loaded", report.loaded.size()).str();
  if (!report.removed.empty()) text += translate_plural("backend.plugins.and_removed", report.removed.size()).str();
  for (const auto& [name, error] : report.failed) text += "\n" + name + ": " + error;
  return text;
}

// Reads the plug-in's output leniently: a part that is missing or of the wrong type is skipped,
// and output that is not an object gives a tab with just the crawl id. Only a failed call is an
// error.
Failable<PluginTab> ServiceBackend::plugin_tabs(const std::string& plugin_id) {
  auto id = impl_->loaded_crawl_id();
  if (!id) return core::fail(std::move(id).error());
  auto output = impl_->run(impl_->service.plugin_tab(*id, plugin_id));
  if (!output) return core::fail(service_error_text(output.error()));
  PluginTab tab;
  tab.crawl_id = *id;
  if (output->is_object()) {
    const auto& object = output->as_object();
    if (const auto* headers = object.find("headers"); headers && headers->is_array()) {
      for (const auto& header : headers->as_array()) tab.headers.push_back(json_cell_text(header));
    }
    if (const auto* rows = object.find("rows"); rows && rows->is_array()) {
      for (const auto& row : rows->as_array()) {
        std::vector<std::string> cells;
        if (row.is_array()) {
          for (const auto& cell : row.as_array()) cells.push_back(json_cell_text(cell));
        }
        // Outside the array check on purpose of position: a row that is not an array still adds an
        // empty one, so [["a", 1], 5] gives {"a", "1"} and {}. Rows are not fitted to the number
        // of headers.
        tab.rows.push_back(std::move(cells));
      }
    }
    // Unlike a cell, a note that is not a string is dropped, not converted.
    if (const auto* note = object.find("note"); note && note->is_string()) tab.note = note->as_string();
  }
  return tab;
}

std::string ServiceBackend::plugins_dir() { return impl_->service.plugins_dir().string(); }

}  // namespace quarnel::app
