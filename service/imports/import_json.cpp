/*
 * Gives each import record its JSON shape as a list of keys paired with member pointers, from
 * which the core JSON writer produces the text. A field whose type needs a form of its own names a
 * codec as an extra template argument: times go through ImportTimeCodec and so through
 * import_time_text, inside OptionalCodec where the time may be absent. The order of the entries in
 * a describe() is the order of the keys in the output, so moving one changes what the front ends
 * receive.
 */
#include "service/imports/import_json.h"

#include <map>

#include "core/json/path_codec.h"
#include "core/records/timestamp.h"

namespace quarnel::service {

namespace {

// Every family other than ai is written as "search", so a further enumerator would silently take
// that name until it has a branch here.
struct FamilyCodec {
  using value_type = store::BotFamily;
  static constexpr std::string_view expecting = "a bot family";
  static void write(core::json::Writer& out, const store::BotFamily& f) {
    out.string(f == store::BotFamily::ai ? "ai" : "search");
  }
  static bool read(core::json::TextReader& in, store::BotFamily&) { return in.fail("not read"); }
  static bool read(core::json::ValueReader& in, const core::json::Value&, store::BotFamily&) {
    return in.fail("not read");
  }
};

// Finding id to count, ids in ascending order.
struct ReadingsCodec {
  using value_type = std::map<std::string, std::uint64_t>;
  static constexpr std::string_view expecting = "a map of counts";
  static void write(core::json::Writer& out, const value_type& readings) {
    out.begin_object();
    // std::map iterates by key, so the text doesn't depend on the order in which counts were
    // added. A count of 0 keeps its key, and an empty map gives {}.
    for (const auto& [id, count] : readings) {
      out.key(id);
      out.unsigned_integer(count);
    }
    out.end_object();
  }
  static bool read(core::json::TextReader& in, value_type&) { return in.fail("not read"); }
  static bool read(core::json::ValueReader& in, const core::json::Value&, value_type&) {
    return in.fail("not read");
  }
};

}  // namespace

std::string import_time_text(store::DateTime t) {
  // Milliseconds past the second decide the digits: 1740810313000 leaves 0 and ends in "13Z",
  // 1740810313250 leaves 250 and ends in "13.250Z". Before 1970 the remainder is negative, which
  // still counts as a fraction.
  const bool whole_second = t.time_since_epoch().count() % 1000 == 0;
  return core::format_rfc3339(core::Timestamp(t), whole_second ? 0 : 3);
}

}  // namespace quarnel::service

namespace quarnel::core::json {

using service::ImportTimeCodec;

RecordDesc<store::ImportColumn> JsonRecord<store::ImportColumn>::describe() {
  using C = store::ImportColumn;
  return {"ImportColumn", {field<&C::name>("name"), field<&C::numeric>("numeric")}};
}

RecordDesc<service::ImportReport> JsonRecord<service::ImportReport>::describe() {
  using R = service::ImportReport;
  // A column index of 0 is the first column, not a missing one; an unset index or name is written
  // as null.
  return {
      "ImportSummary",
      {field<&R::source>("source"), field<&R::file, PathCodec>("file"),
       field<&R::rows_read>("rows_read"), field<&R::rows_matched>("rows_matched"),
       field<&R::rows_not_in_crawl>("rows_not_in_crawl"), field<&R::rows_skipped>("rows_skipped"),
       field<&R::columns>("columns"), field<&R::url_column>("url_column"),
       field<&R::url_column_name>("url_column_name"), field<&R::priority_column>("priority_column"),
       field<&R::priority_column_name>("priority_column_name")}};
}

RecordDesc<store::LogImportSummary> JsonRecord<store::LogImportSummary>::describe() {
  using S = store::LogImportSummary;
  // Only first and last can be unset and come out as null; imported_at always holds a time.
  return {"LogImportInfo",
          {field<&S::imported_at, ImportTimeCodec>("imported_at"), field<&S::files>("files"),
           field<&S::lines_read>("lines_read"), field<&S::lines_parsed>("lines_parsed"),
           field<&S::lines_unreadable>("lines_unreadable"), field<&S::bot_lines>("bot_lines"),
           field<&S::other_host_lines>("other_host_lines"),
           field<&S::first, OptionalCodec<ImportTimeCodec>>("first"),
           field<&S::last, OptionalCodec<ImportTimeCodec>>("last"), field<&S::host>("host"),
           field<&S::urls_capped>("urls_capped")}};
}

RecordDesc<service::LogImportResult> JsonRecord<service::LogImportResult>::describe() {
  using R = service::LogImportResult;
  // The summary nests the object described above. Each entry of formats is a pair and comes out as
  // a two-element array, such as ["/logs/a.log","combined"].
  return {"LogImportResult",
          {field<&R::summary>("summary"), field<&R::hits>("hits"), field<&R::days>("days"),
           field<&R::readings, service::ReadingsCodec>("readings"), field<&R::formats>("formats")}};
}

RecordDesc<store::BotTotal> JsonRecord<store::BotTotal>::describe() {
  using B = store::BotTotal;
  return {"BotTotal",
          {field<&B::bot_id>("bot_id"), field<&B::family, service::FamilyCodec>("family"),
           field<&B::hits>("hits"), field<&B::urls>("urls"),
           field<&B::last, OptionalCodec<ImportTimeCodec>>("last"), field<&B::errors>("errors")}};
}

RecordDesc<store::BotHitCounts> JsonRecord<store::BotHitCounts>::describe() {
  using C = store::BotHitCounts;
  return {"BotHitCounts",
          {field<&C::all>("all"), field<&C::ai>("ai"), field<&C::search>("search"),
           field<&C::not_in_crawl>("not_in_crawl"), field<&C::never_hit>("never_hit"),
           field<&C::bot_error>("bot_error"), field<&C::bot_redirect>("bot_redirect"),
           field<&C::hit_not_indexable>("hit_not_indexable"),
           field<&C::hit_despite_robots>("hit_despite_robots")}};
}

}  // namespace quarnel::core::json
