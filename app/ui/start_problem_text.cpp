#include "app/ui/start_problem_text.h"

#include "app/ui/ui_text.h"

namespace quarnel::app::ui {

std::string start_problem_text(const core::StartProblem& problem) {
  using Kind = core::StartProblemKind;
  switch (problem.kind) {
    case Kind::robots:
      return tr_str("crawl.start_problem.robots", {arg("host", core::start_problem_address(problem)),
                                                   arg("choice", tr_str("config.robots.behaviour.ignore")),
                                                   arg("section", tr_str("config.section.robots"))});
    case Kind::status: return tr_str("crawl.start_problem.status", {arg("status", std::to_string(problem.status))});
    case Kind::dns: return tr_str("crawl.start_problem.dns", {arg("host", problem.host)});
    // A refused or failed connection names the port too: it is often the cause.
    case Kind::refused:
      return tr_str("crawl.start_problem.refused", {arg("host", core::start_problem_address(problem))});
    case Kind::timeout: return tr_str("crawl.start_problem.timeout");
    case Kind::tls: {
      // The TLS library's own words follow untranslated.
      std::string text = tr_str("crawl.start_problem.tls", {arg("host", core::start_problem_address(problem))});
      if (!problem.message.empty()) text += ": " + problem.message;
      return text;
    }
    case Kind::error:
      if (!problem.message.empty()) return problem.message;
      break;
    case Kind::no_response: break;
  }
  return tr_str("ui.status.no_response");
}

}  // namespace quarnel::app::ui
