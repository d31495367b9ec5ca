#include "app/ui/start_problem_text.h"

#include "app/ui/ui_text.h"

namespace quarnel::app::ui {
namespace {

// robots.txt's refusal names the way past it by the configuration's labels.
std::string robots_text(std::string_view key, const core::StartProblem& problem, std::string_view url = {}) {
  const TextArg args[] = {arg("host", core::start_problem_address(problem)),
                          arg("choice", tr_str("config.robots.behaviour.ignore")),
                          arg("section", tr_str("config.section.robots")), arg("url", url),
                          arg("status", std::to_string(problem.status))};
  return translate(key, std::nullopt, TextArgs(args)).str();
}

// Its rules, or an answer that left them unknown (a server error, a file
// that broke off), kept the site out.
std::string_view robots_key(const core::StartProblem& problem) {
  if (problem.status == 0) return "crawl.start_problem.robots";
  return problem.status >= 500 ? "crawl.start_problem.robots_status" : "crawl.start_problem.robots_broken_off";
}

// What one URL's failure says, whichever URL it was.
std::string own_text(const core::StartProblem& problem) {
  using Kind = core::StartProblemKind;
  switch (problem.kind) {
    case Kind::robots: return robots_text(robots_key(problem), problem);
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
    // Only ever with the URL the redirects led to.
    case Kind::outside_scope:
    case Kind::redirect_loop:
    case Kind::no_response: break;
  }
  return tr_str("ui.status.no_response");
}

// "The start URL redirects to {url}" and what came of it.
std::string redirect_text(const core::StartProblem& problem) {
  using Kind = core::StartProblemKind;
  const TextArg url = arg("url", problem.redirect_to);
  switch (problem.kind) {
    case Kind::robots:
      if (problem.status != 0) break;
      return robots_text("crawl.start_problem.redirect_robots", problem, problem.redirect_to);
    case Kind::status:
      return tr_str("crawl.start_problem.redirect_status", {url, arg("status", std::to_string(problem.status))});
    case Kind::timeout: return tr_str("crawl.start_problem.redirect_timeout", {url});
    case Kind::outside_scope: return tr_str("crawl.start_problem.redirect_outside_scope", {url});
    case Kind::redirect_loop: return tr_str("crawl.start_problem.redirect_loop", {url});
    default: break;
  }
  return tr_str("crawl.start_problem.redirect", {url, arg("reason", own_text(problem))});
}

}  // namespace

std::string start_problem_text(const core::StartProblem& problem) {
  return problem.redirect_to.empty() ? own_text(problem) : redirect_text(problem);
}

}  // namespace quarnel::app::ui
