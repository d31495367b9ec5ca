/*
 * Turns failure causes into the stable text codes that records carry, and picks the cause for an
 * error that ended a whole run.
 */
#include "mirror/failure_cause.h"

#include "mirror/engine.h"

namespace quarnel::mirror {

// The switch has no default, so a compiler can warn when a new enumerator lacks a code. The return
// after it serves only values outside the enumeration.
std::string_view failure_cause_code(FailureCause cause) {
  switch (cause) {
    case FailureCause::other: return {};
    case FailureCause::http_status: return "http_status";
    case FailureCause::host_not_found: return "host_not_found";
    case FailureCause::refused: return "refused";
    case FailureCause::timed_out: return "timed_out";
    case FailureCause::tls: return "tls";
    case FailureCause::too_many_redirects: return "too_many_redirects";
    case FailureCause::incomplete: return "incomplete";
    case FailureCause::robots_unreadable: return "robots_unreadable";
    case FailureCause::render_failed: return "render_failed";
    case FailureCause::file_error: return "file_error";
    case FailureCause::output_unwritable: return "output_unwritable";
    case FailureCause::robots_disallowed: return "robots_disallowed";
    case FailureCause::redirect_not_followed: return "redirect_not_followed";
    case FailureCause::redirect_refused: return "redirect_refused";
    case FailureCause::too_large: return "too_large";
  }
  return {};
}

// Only the presence of a system error number decides: with one, the run counts as stopped by its
// output folder; without one, the cause is `other`, whose code is empty.
FailureCause run_failure_cause(const core::CoreError& error) {
  return error.system_error ? FailureCause::output_unwritable : FailureCause::other;
}

}  // namespace quarnel::mirror
