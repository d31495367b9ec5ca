// The copy of MirrorOptions that listings, logs and job records show: the
// HTTP password, the values of header lines that carry credentials and the
// passwords in the proxy and start URLs masked. The record itself keeps
// every secret as given.
#pragma once

#include <string>
#include <string_view>

#include "mirror/options.h"

namespace quarnel::mirror {

// "Name: value" with the value masked when the name carries credentials
// (Authorization, Cookie, X-Api-Key, ...); other lines unchanged.
std::string mask_header_line(std::string_view line);

MirrorOptions redact_mirror_options(const MirrorOptions& options);

}  // namespace quarnel::mirror
