/*
 * Builds the JSON that the listing, link, mirror and export tools answer with, from records handed
 * over by the service, the plug-in host and the store. Each builder only reads its input and
 * returns a new value. Most optional fields are written as null when empty, so clients find the
 * member either way; a mirror job's error, reason, report and hint are added only when they apply.
 * Crawl entries, link rows and mirror jobs are passed through trim_answer once complete, so texts
 * added after that step would go out uncut.
 */
#include "mcp/server/listing_answers.h"

#include "core/encoding/utf8.h"
#include <array>

#include "mcp/params/analysis_answers.h"
#include "mcp/params/answer_trim.h"
#include "mcp/params/status_answers.h"
#include "mcp/params/url_answers.h"
#include "mcp/server/crawl_answers.h"
#include "service/mirror/mirror_outcome.h"

namespace quarnel::mcp {

namespace json = core::json;

namespace {

// A path as text; bytes that are no UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path) {
  std::string out;
  // POSIX file names may hold any bytes, but JSON text has to be valid UTF-8. The replacement
  // loses the original bytes, so a path altered this way is for reading and cannot be used to find
  // the file again.
  core::append_utf8_with_replacement(path.native(), out);
  return out;
}

}  // namespace

// Takes the crawls in the order given. A limit of 0 gives an empty array, and a limit above the
// list's size gives the whole list.
json::Array crawl_entries(const std::vector<service::CrawlSummary>& crawls, std::uint64_t limit) {
  json::Array entries;
  for (std::size_t i = 0; i < crawls.size() && i < limit; ++i) {
    const service::CrawlSummary& crawl = crawls[i];
    json::Value entry = json::Object{
        {"crawl_id", crawl.crawl_id ? json::Value(*crawl.crawl_id) : json::Value()},
        {"name", crawl.name},
        {"open", crawl.open},
        {"state", told_state_name(crawl.told)},
        {"analysis", service::analysis_key(crawl.told)},
        {"pages", crawl.told.pages},
        {"errors", crawl.told.errors},
        {"start_url", crawl.start_url},
        {"created", timestamp_text(crawl.created)},
        {"path", path_text(crawl.path)},
        {"size_bytes", crawl.size_bytes},
    };
    // Trimmed entry by entry, and before the move, which leaves `entry` without its content.
    trim_answer(entry);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Disabled plug-ins are not filtered out here; the `enabled` member tells them apart. Unlike a
// crawl entry, this one is not trimmed, so the description goes out whole.
json::Value plugin_entry(const plugins::PluginInfo& plugin) {
  json::Array hooks;
  for (const std::string& hook : plugin.hooks) hooks.emplace_back(hook);
  json::Array columns;
  for (const plugins::ColumnSpec& column : plugin.columns) columns.push_back(serialize_column_spec(column));
  return json::Object{
      {"id", plugin.id},
      {"name", plugin.name},
      {"version", plugin.version},
      {"description", plugin.description},
      {"enabled", plugin.enabled},
      {"tab", plugin.tab_title ? json::Value(*plugin.tab_title) : json::Value()},
      {"hooks", std::move(hooks)},
      {"columns", std::move(columns)},
  };
}

json::Value links_answer(const std::string& crawl_id, const std::string& url, std::string_view direction,
                         const service::LinkPage& page) {
  json::Array links;
  links.reserve(page.rows.size());
  for (const core::Link& link : page.rows) links.push_back(serialize_link(link));
  json::Value written(std::move(links));
  // Only the link rows are trimmed. The crawl id and the URL of the question are put in afterwards
  // and so are echoed in full.
  trim_answer(written);
  const std::uint64_t returned = page.rows.size();
  // With a total of 12, offset 0 and 5 rows give 5, which is below 12 and is written. Offset 10
  // and 2 rows give 12, which is not, so the page is the last and the member is null.
  const std::uint64_t next = page.offset + returned;
  // A page that returned nothing has no next one: paging on from it would
  // ask for the same page again.
  return json::Object{
      {"crawl_id", crawl_id},
      {"url", url},
      {"direction", direction},
      {"total", page.total},
      {"offset", page.offset},
      {"returned", returned},
      {"next_offset", returned > 0 && next < page.total ? json::Value(next) : json::Value()},
      {"links", std::move(written)},
  };
}

json::Value mirror_job_answer(const service::MirrorJob& job, bool include_report) {
  // Indexed by the numeric value of the status that mirror_told_status returns, so the names must
  // stay in the order of that enum, and a new status needs its name here as well.
  static constexpr std::array<std::string_view, 5> kStates = {"running", "completed", "cancelled", "failed",
                                                              "interrupted"};
  json::Array urls;
  for (const std::string& url : job.options.urls) urls.emplace_back(url);
  // How it ended, by the rule the console's exit code and the scheduler
  // follow: a completed job none of whose downloads came did not do what
  // it was asked, and is told failed, as a failed crawl is (an answer, not
  // a tool error); the reason says which downloads failed.
  const service::MirrorVerdict verdict = service::mirror_verdict(job);
  json::Object answer{
      {"job_id", job.id},
      {"state", kStates[static_cast<std::size_t>(service::mirror_told_status(verdict.outcome))]},
      {"urls", std::move(urls)},
      {"output_dir", path_text(job.options.directory_prefix)},
      {"files", job.progress.files},
      {"bytes", job.progress.bytes},
      {"queued", job.progress.queued},
      {"started_at", timestamp_text(job.started_at)},
      {"finished_at", job.finished_at ? json::Value(timestamp_text(*job.finished_at)) : json::Value()},
  };
  if (job.error) answer.insert_or_assign("error", *job.error);
  answer.insert_or_assign("outcome", std::string(service::mirror_outcome_key(verdict.outcome)));
  if (auto reason = verdict.told_reason(); reason && verdict.outcome != service::MirrorOutcome::failed) {
    answer.insert_or_assign("reason", std::move(*reason));
  }
  // A job without a report leaves the member out, whereas a report that cannot be serialized is
  // written as null, so the two cases can be told apart.
  if (include_report && job.report) {
    auto report = serialize_mirror_report(*job.report);
    json::Value written = report ? std::move(*report) : json::Value();
    cap_arrays(written, 10);
    answer.insert_or_assign("report", std::move(written));
  }
  // Looks at the job's own status, not at the verdict used for `state`, since the hint is about
  // whether there is still something to wait for or cancel.
  if (job.status == service::MirrorJobStatus::running) {
    answer.insert_or_assign("hint", "still running: mirror_status {job_id, wait_seconds} or cancel_mirror");
  }
  json::Value value(std::move(answer));
  // Comes last so that the error, the reason and the report added above are trimmed too.
  trim_answer(value);
  return value;
}

json::Value file_answer(const std::vector<std::filesystem::path>& files, std::uint64_t rows) {
  json::Array paths;
  for (const std::filesystem::path& file : files) paths.emplace_back(path_text(file));
  return json::Object{{"paths", std::move(paths)}, {"rows", rows}};
}

// Extends the plain file answer. `records` counts only the values marked as whole damaged records,
// while left_out.size() counts everything passed over; left_out_message needs both figures.
json::Value file_answer(const std::vector<std::filesystem::path>& files, std::uint64_t rows,
                        const std::vector<store::DamagedRecord>& left_out) {
  json::Value answer = file_answer(files, rows);
  if (left_out.empty()) return answer;
  std::uint64_t records = 0;
  json::Array named;
  for (const store::DamagedRecord& value : left_out) {
    if (value.what == store::kDamagedRecord) ++records;
    // Goes on instead of leaving the loop, so that `records` still covers the values past the cap.
    // With 130 values passed over, 100 are listed, the warning counts all 130 and ends by saying
    // that the first 100 are in left_out.
    if (named.size() == kMaxLeftOutListed) continue;
    json::Value url = value.url.empty() ? json::Value() : json::Value(value.url);
    named.emplace_back(json::Object{{"url", std::move(url)}, {"what", value.what}, {"error", value.error}});
  }
  std::string warning = store::left_out_message(records, left_out.size()) + " of the output";
  if (left_out.size() > named.size()) warning += "; the first " + std::to_string(named.size()) + " are in left_out";
  answer.as_object().insert_or_assign("warning", std::move(warning));
  answer.as_object().insert_or_assign("left_out", std::move(named));
  return answer;
}

// Keeps the order of the findings and puts in every row with its texts whole; nothing is capped or
// trimmed here.
json::Array issue_url_entries(const std::vector<store::Finding>& rows) {
  json::Array entries;
  entries.reserve(rows.size());
  for (const store::Finding& row : rows) {
    entries.emplace_back(json::Object{{"url", row.url}, {"detail", row.detail ? json::Value(*row.detail) : json::Value()}});
  }
  return entries;
}

}  // namespace quarnel::mcp
