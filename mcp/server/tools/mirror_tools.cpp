// mirror_site, mirror_status, list_mirrors and cancel_mirror: website
// downloads as background jobs of the service. The jobs these tools start
// are the remote caller's: their output stays in the data directory's
// mirrors folder and the files they read (cookies, URL lists) come only from
// the import folder.
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

#include "mcp/server/listing_answers.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tool_checks.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"
#include "mirror/options.h"
#include "service/mirror/wget_command.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

// Upper bound for `wait_seconds`; a request for 500 seconds waits 120.
constexpr std::uint64_t kMaxWaitSeconds = 120;
// Limits only the entries written out. With 70 jobs the answer lists 50 and still gives a total of
// 70.
constexpr std::size_t kListedJobs = 50;

}  // namespace

// Builds the options in one of two ways, from a wget command or from the separate fields, then
// treats both alike: the URLs are checked and normalized and the job is started. A blank command
// counts as none. When a command is given, `directory` is the only one of the other option fields
// that is still used.
Awaitable<ToolOutcome> handle_mirror_site(McpServer& server, MirrorSiteParams params) {
  const service::Service& service = server.service();
  const std::optional<std::string> import_dir = service.settings().mcp.import_dir;
  mirror::MirrorOptions options;
  std::vector<std::string> warnings;
  if (params.wget_command && !core::text::trim_white_space(*params.wget_command).empty()) {
    // Files named by the command are read while it is parsed: only from
    // the import folder, and not at all without one. The parser decides it
    // from the option it resolved, whatever spelling named it.
    mirror::WgetConfinement confinement;
    // There are three outcomes. An absolute import folder becomes the place input files may come
    // from. A relative one, or none at all, sets `files_refused`, whose text tells the caller why
    // a file option was turned down.
    if (import_dir) {
      if (auto relative = service::relative_import_folder_message(*import_dir)) {
        confinement.files_refused = std::move(*relative);
      } else {
        confinement.input_folder = std::filesystem::path(*import_dir);
      }
    } else {
      confinement.files_refused = no_import_folder_message("wget_command");
    }
    confinement.output_folder = service.data_dir() / "mirrors";
    auto command = service::split_wget_command(*params.wget_command, confinement);
    if (!command) co_return service_failure(std::move(command).error());
    options = std::move(command->options);
    warnings = std::move(command->notes);
    // Applied after the command is parsed, so `directory` wins over a prefix given in the command.
    if (params.directory) options.directory_prefix = *params.directory;
  } else {
    std::vector<std::string> urls;
    // The first URL that cannot be normalized ends the call. An absent list is read as empty and
    // is refused just below.
    for (const std::string& url : params.urls.value_or(Texts{})) {
      auto normalized = normalize_start_url(url);
      if (!normalized) co_return core::fail(std::move(normalized).error());
      urls.push_back(std::move(*normalized));
    }
    if (urls.empty()) co_return core::fail(std::string("give `urls` or a `wget_command`"));
    options = mirror::MirrorOptions::defaults();
    // Offline copying is the default and switches on a group of options together. This must stay
    // ahead of the single fields below so that they can undo parts of it: with `no_parent` false
    // and `offline` absent, the rest of the group stays on. With `offline` false, the library's
    // defaults stand.
    if (params.offline.value_or(true)) {
      options.recursive = options.mirror = options.page_requisites = options.convert_links =
          options.adjust_extension = options.no_parent = true;
    }
    options.directory_prefix = params.directory.value_or(".");
    options.urls = std::move(urls);
    if (params.recursive) options.recursive = *params.recursive;
    if (params.page_requisites) options.page_requisites = *params.page_requisites;
    if (params.convert_links) options.convert_links = *params.convert_links;
    if (params.adjust_extension) options.adjust_extension = *params.adjust_extension;
    if (params.no_parent) options.no_parent = *params.no_parent;
    if (params.span_hosts) options.span_hosts = *params.span_hosts;
    if (params.domains) options.domains = *params.domains;
    if (params.accept) options.accept = *params.accept;
    if (params.reject) options.reject = *params.reject;
    if (params.wait) options.wait = *params.wait;
    if (params.quota) options.quota = *params.quota;
    if (params.concurrency) options.concurrency = *params.concurrency;
    if (params.robots) options.robots = *params.robots;
    if (params.use_renderer) options.use_renderer = *params.use_renderer;
    // A blank user agent is treated as not given, so the default is kept and no empty one is set.
    if (params.user_agent && !core::text::trim_white_space(*params.user_agent).empty()) {
      options.user_agent = *params.user_agent;
    }
    if (params.level) options.level = *params.level;
    // `options` can set a field by its serialized name. The options built so far are written to
    // JSON, the caller's members are laid over them, and the result is read back. As this comes
    // last, it wins over the separate fields above.
    if (params.options) {
      auto written = mirror::serialize_mirror_options(options);
      if (!written) co_return core::fail("invalid MirrorOptions value: " + written.error());
      json::Object& object = written->as_object();
      std::vector<std::string> unknown;
      for (const json::Member& member : *params.options) {
        // The serialized object doubles as the list of known names, so no second list has to be
        // kept in step with the options. The unknown names are collected first so that one error
        // can report them together.
        if (!object.contains(member.key)) unknown.push_back(member.key);
      }
      if (!unknown.empty()) {
        std::vector<std::string> valid;
        for (const json::Member& member : object) valid.push_back(member.key);
        std::sort(valid.begin(), valid.end());
        auto join = [](const std::vector<std::string>& list) {
          std::string out;
          for (const std::string& item : list) out += (out.empty() ? "" : ", ") + item;
          return out;
        };
        co_return core::fail("unknown MirrorOptions field(s): " + join(unknown) + ". Valid fields: " + join(valid));
      }
      // Must follow the check for unknown names, because insert_or_assign adds a key that is not
      // there and the check would then find it.
      for (const json::Member& member : *params.options) object.insert_or_assign(member.key, member.value);
      // Reading the object back is what checks the caller's values; until then they have been
      // copied in as they came.
      auto read = mirror::read_mirror_options_value(*written);
      if (!read) co_return core::fail("invalid MirrorOptions value: " + read.error().to_string());
      options = std::move(*read);
    }
  }
  // Both ways of building the options meet here. The separate fields have already refused an empty
  // `urls`, while a command may parse well and still name no URL.
  if (options.urls.empty()) co_return core::fail(std::string("the wget command contains no URL"));
  // URLs from a command are normalized here for the first time. Those from `urls` pass through a
  // second time, so normalize_start_url has to accept its own output.
  for (std::string& url : options.urls) {
    auto normalized = normalize_start_url(url);
    if (!normalized) co_return core::fail(std::move(normalized).error());
    url = std::move(*normalized);
  }
  // The options are moved into the job and must not be used after this call. The job is then read
  // back by its id, so the answer shows the state the service holds.
  auto id = co_await service.start_mirror_job(std::move(options), service::Caller::remote);
  if (!id) co_return service_failure(std::move(id).error());
  auto job = service.get_mirror_job(*id);
  if (!job) co_return service_failure(std::move(job).error());
  json::Value answer = mirror_job_answer(*job, false);
  answer.as_object().insert_or_assign("next", "mirror_status {job_id, wait_seconds: 30}");
  if (!warnings.empty()) {
    json::Array notes;
    for (std::string& note : warnings) notes.emplace_back(std::move(note));
    answer.as_object().insert_or_assign("warnings", std::move(notes));
  }
  co_return answer;
}

// Answers at once or waits for the job to end, by asking the service again at intervals. Without
// `wait_seconds` the deadline is the present moment, so the first pass answers. The steady clock
// keeps the wait unaffected by changes to the system time.
Awaitable<ToolOutcome> handle_mirror_status(McpServer& server, MirrorJobParams params) {
  const std::string id = trimmed(params.job_id);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(std::min(params.wait_seconds.value_or(0), kMaxWaitSeconds));
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    // The job is looked up afresh on each pass, so an unknown id fails without waiting and the
    // answer carries the latest state.
    auto job = server.service().get_mirror_job(id);
    if (!job) co_return service_failure(std::move(job).error());
    // Reaching the deadline is not an error: a job that is still running is returned as it stands,
    // and the caller can ask again.
    if (job->status != service::MirrorJobStatus::running || std::chrono::steady_clock::now() >= deadline) {
      co_return mirror_job_answer(*job, true);
    }
    // The wait suspends the coroutine and does not block its thread. As the deadline is checked
    // only between pauses, the answer can come a little late: a wait of 1 second is checked at
    // about 0, 300, 600, 900 and 1200 ms and ends at the last.
    timer.expires_after(std::chrono::milliseconds(300));
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

Awaitable<ToolOutcome> handle_list_mirrors(McpServer& server) {
  const std::vector<service::MirrorJob> jobs = server.service().list_mirror_jobs();
  json::Array listed;
  for (std::size_t i = 0; i < jobs.size() && i < kListedJobs; ++i) listed.push_back(mirror_job_answer(jobs[i], false));
  json::Object answer{{"total", static_cast<std::uint64_t>(jobs.size())}, {"mirrors", std::move(listed)}};
  // A job that did not read is kept in mirrors.json but listed nowhere:
  // the caller is told, not left to think it gone.
  json::Array warnings;
  for (std::string& warning : server.service().mirror_job_warnings()) warnings.push_back(json::Value(std::move(warning)));
  if (!warnings.empty()) answer.insert_or_assign("warnings", json::Value(std::move(warnings)));
  co_return json::Value(std::move(answer));
}

// Reports that the request was accepted and does not wait for the job to stop. Whether it has
// ended is seen through mirror_status.
Awaitable<ToolOutcome> handle_cancel_mirror(McpServer& server, MirrorJobParams params) {
  const std::string id = trimmed(params.job_id);
  auto cancelled = server.service().cancel_mirror_job(id);
  if (!cancelled) co_return service_failure(std::move(cancelled).error());
  co_return json::Value(json::Object{{"job_id", id}, {"cancelling", true}});
}

}  // namespace quarnel::mcp
