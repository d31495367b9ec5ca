// The copy of MirrorOptions that listings, logs and job records show: the
// HTTP password, the header values as a crawl configuration masks them and
// the passwords in the proxy, the referer and the start URLs masked. The
// record itself keeps every secret as given.
#pragma once

#include <string>
#include <string_view>

#include "mirror/options.h"

namespace quarnel::mirror {

// "Name: value" with the value masked by the crawl's header rule
// (core::mask_header_value): a header that is not plain loses its value, a
// plain one the passwords of its URLs; a line without a colon unchanged.
std::string mask_header_line(std::string_view line);

MirrorOptions redact_mirror_options(const MirrorOptions& options);

}  // namespace quarnel::mirror
