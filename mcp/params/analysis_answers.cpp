#include "mcp/params/analysis_answers.h"

#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "mcp/params/status_answers.h"
#include "mcp/params/url_answers.h"
#include "service/imports/import_json.h"

namespace quarnel::mcp {

using core::json::Object;
using core::json::Value;

Value serialize_content_grade(const analysis::ContentGrade& grade) {
  return record_value(grade);
}

Value serialize_grade_check(const analysis::GradeCheck& check) {
  return record_value(check);
}

Value serialize_serp_preview(const analysis::SerpPreview& preview) {
  return record_value(preview);
}

Value serialize_field_change(const analysis::FieldChange& change) {
  Object o;
  o.insert_or_assign("field", std::string(analysis::change_kind_name(change.kind)));
  o.insert_or_assign("old", change.old_value);
  o.insert_or_assign("new", change.new_value);
  return o;
}

Value serialize_url_changes(const analysis::UrlChange& change) {
  core::json::Array changes;
  for (const analysis::FieldChange& c : change.changes) changes.push_back(serialize_field_change(c));
  Object o;
  o.insert_or_assign("url", change.url);
  o.insert_or_assign("changes", std::move(changes));
  return o;
}

Value serialize_import_report(const service::ImportReport& report) {
  std::string file;
  core::append_utf8_with_replacement(report.file.native(), file);
  core::json::Array columns;
  for (const store::ImportColumn& c : report.columns) columns.push_back(serialize_import_column(c));
  Object o;
  o.insert_or_assign("source", report.source);
  o.insert_or_assign("file", std::move(file));
  o.insert_or_assign("rows_read", report.rows_read);
  o.insert_or_assign("rows_matched", report.rows_matched);
  o.insert_or_assign("rows_not_in_crawl", report.rows_not_in_crawl);
  o.insert_or_assign("rows_skipped", report.rows_skipped);
  o.insert_or_assign("columns", std::move(columns));
  o.insert_or_assign("url_column", report.url_column);
  o.insert_or_assign("url_column_name", report.url_column_name);
  o.insert_or_assign("priority_column",
                     report.priority_column ? Value(*report.priority_column) : Value());
  o.insert_or_assign("priority_column_name",
                     report.priority_column_name ? Value(*report.priority_column_name) : Value());
  return o;
}

Value serialize_log_import_result(const service::LogImportResult& result) {
  Value answer = record_value(result);
  // What the import left unread is said with it, only when there is some.
  if (!result.warnings.empty() && answer.is_object()) {
    core::json::Array warnings;
    // A warning names its file, whose name may not be UTF-8.
    for (const std::string& warning : result.warnings) {
      std::string text;
      core::append_utf8_with_replacement(warning, text);
      warnings.emplace_back(std::move(text));
    }
    answer.as_object().insert_or_assign("warnings", std::move(warnings));
  }
  return answer;
}

Value serialize_log_import_summary(const store::LogImportSummary& summary) {
  return record_value(summary);
}

core::Result<Value, std::string> serialize_mirror_report(const mirror::MirrorReport& report) {
  const bool valid = core::is_valid_utf8(report.output_dir.native()) &&
                     core::is_valid_utf8(report.state_file.native()) &&
                     (!report.root_index_path || core::is_valid_utf8(report.root_index_path->native()));
  if (!valid) return core::fail(std::string(kInvalidPathText));
  return record_value(report);
}

}  // namespace quarnel::mcp
