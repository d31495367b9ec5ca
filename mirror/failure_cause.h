// Why a file of a mirror, or the whole run, failed (or a start URL was
// skipped), as a code a front end
// words in its own language. The English message beside it stays what the
// console, the logs and the stored records say.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace quarnel::mirror {

enum class FailureCause : std::uint8_t {
  other,              // only the message says why
  http_status,        // the server answered with an error status
  host_not_found,     // the host name did not resolve
  refused,            // the server refused the connection
  timed_out,          // the server did not answer in time
  tls,                // the secure connection could not be set up
  too_many_redirects, // more redirects than the options allow
  incomplete,         // the answer ended before the whole file came
  robots_unreadable,  // robots.txt gave no usable answer: nothing of the site is fetched
  render_failed,      // the browser could not render the page
  file_error,         // a file of the copy could not be written or read
  output_unwritable,  // the run stopped: its output folder cannot be written
  // Why a file was skipped, kept for a start URL the run never got to.
  robots_disallowed,      // robots.txt disallows it
  redirect_not_followed,  // it redirects and redirects are not followed
  redirect_refused,       // it redirects to an address the run does not take
  too_large,              // it is larger than the largest file asked for
};

// "http_status", "host_not_found", ...; empty for `other`, which no record
// names.
std::string_view failure_cause_code(FailureCause cause);

}  // namespace quarnel::mirror
