// The JSON objects of the analysis, import and mirror answers. Each writer
// writes every key of its record in order; the report writers that hold
// paths fail on a path that is not valid UTF-8, except the import report,
// whose import is already stored when it is written.
#pragma once

#include <string>

#include "analysis/serp_preview.h"
#include "analysis/site/crawl_comparison.h"
#include "analysis/site/keyword_grade.h"
#include "core/json/value.h"
#include "core/result.h"
#include "mirror/events.h"
#include "mirror/options.h"
#include "service/imports/import_records.h"

namespace quarnel::mcp {

// ContentGrade: `url`, `keyword`, `score`, `checks` (GradeCheck: `id`,
// `status`, `weight`, `detail`), `related`, `peers`.
core::json::Value serialize_content_grade(const analysis::ContentGrade& grade);
core::json::Value serialize_grade_check(const analysis::GradeCheck& check);
// SerpPreview: its 7 keys.
core::json::Value serialize_serp_preview(const analysis::SerpPreview& preview);
// UrlChanges: `url`, `changes` (FieldChange: `field`, `old`, `new`).
core::json::Value serialize_url_changes(const analysis::UrlChange& change);
core::json::Value serialize_field_change(const analysis::FieldChange& change);

// ImportReport: 11 keys; a file path that is not valid UTF-8 is written
// with U+FFFD in place of its bad bytes.
core::json::Value serialize_import_report(const service::ImportReport& report);
// LogImportResult (`summary`, `hits`, `days`, `readings`, `formats`) and
// its LogImportSummary.
core::json::Value serialize_log_import_result(const service::LogImportResult& result);
core::json::Value serialize_log_import_summary(const store::LogImportSummary& summary);

// MirrorReport: 12 keys; fails when a path is not valid UTF-8.
core::Result<core::json::Value, std::string> serialize_mirror_report(
    const mirror::MirrorReport& report);
// The MirrorOptions object (all 60 keys) is mirror::serialize_mirror_options.

}  // namespace quarnel::mcp
