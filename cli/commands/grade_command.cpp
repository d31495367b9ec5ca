// `grade`: how well one page of a crawl covers a keyword.
#include "cli/commands/console_output.h"
#include "cli/commands/crawl_arg.h"
#include "cli/commands/open_service.h"
#include "cli/commands/query_commands.h"
#include "core/json/json.h"
#include "service/service.h"

namespace quarnel::core::json {

// No enumerator is named here, so position is the only tie to CheckStatus: the order of the texts
// has to follow the enum.
template <>
struct JsonEnum<analysis::CheckStatus> {
  static constexpr std::array<std::string_view, 3> names = {"pass", "fail", "skipped"};
};

template <>
struct JsonRecord<analysis::GradeCheck> {
  static RecordDesc<analysis::GradeCheck> describe() {
    using C = analysis::GradeCheck;
    return {"GradeCheck",
            {field<&C::id>("id"), field<&C::status>("status"), field<&C::weight>("weight"),
             field<&C::detail>("detail")}};
  }
};

template <>
struct JsonRecord<analysis::ContentGrade> {
  static RecordDesc<analysis::ContentGrade> describe() {
    using G = analysis::ContentGrade;
    return {"ContentGrade",
            {field<&G::url>("url"), field<&G::keyword>("keyword"), field<&G::score>("score"),
             field<&G::checks>("checks"), field<&G::related>("related"), field<&G::peers>("peers")}};
  }
};

}  // namespace quarnel::core::json

namespace quarnel::cli {

// Opens the service, resolves the crawl, then asks for the grade; the first failure ends the
// command. Both parameters are references used after suspension, so the caller must keep them
// alive until the coroutine is done.
boost::asio::awaitable<Answer> cmd_grade(const GradeArgs& args, const CliContext& context) {
  auto service = open_service(context);
  if (!service) co_return core::fail(std::move(service).error());
  auto id = co_await resolve_crawl_arg(*service, args.crawl);
  if (!id) co_return core::fail(std::move(id).error());
  // The service call takes its strings by move, and args is const, so copies are made to give
  // away.
  std::string crawl_id = *id;
  std::string url = args.url;
  std::optional<std::string> keyword = args.keyword;
  auto graded = co_await service->content_grade(std::move(crawl_id), std::move(url), std::move(keyword));
  if (!graded) co_return core::fail(from_service_error(graded.error()));
  // The result has two layers: the outer one fails on a service error, the inner one is empty when
  // there is no grade for this URL. Both must be checked before the double dereference below.
  if (!*graded) co_return core::fail(CliError::plain(args.url + " is not an HTML page of this crawl"));
  const analysis::ContentGrade& grade = **graded;
  if (context.json) {
    auto done = print_json(grade);
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  // A missing keyword is not a failure: the text form prints a hint and returns 0. JSON has
  // already been written above, with or without a keyword.
  if (!grade.keyword) {
    auto done = print_line("no keyword: the page has no main keyword, pass --keyword");
    if (!done) co_return core::fail(std::move(done).error());
    co_return 0;
  }
  // Both labels are padded to 11 characters so that the values line up.
  for (const std::string& line :
       {"keyword    " + *grade.keyword, "score      " + std::to_string(grade.score) + "/100 (" +
                                            std::to_string(grade.peers) + " similar page(s) compared)"}) {
    if (auto done = print_line(line); !done) co_return core::fail(std::move(done).error());
  }
  Table table({"Check", "Result", "Weight", "Detail"});
  // Columns count from zero, so 2 is Weight.
  table.right_align(2);
  for (const analysis::GradeCheck& check : grade.checks) {
    table.add_row({check.id, std::string(analysis::check_status_name(check.status)), std::to_string(check.weight),
                   check.detail});
  }
  if (auto done = layout_table_columns(table, 60); !done) co_return core::fail(std::move(done).error());
  // The line is left out when no related term is missing, rather than printed with an empty list.
  if (!grade.related.empty()) {
    std::string terms;
    for (const std::string& term : grade.related) terms += (terms.empty() ? "" : ", ") + term;
    auto done = print_line("related terms missing from the page: " + terms);
    if (!done) co_return core::fail(std::move(done).error());
  }
  co_return 0;
}

}  // namespace quarnel::cli
