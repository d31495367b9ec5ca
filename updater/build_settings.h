// The update feed this build follows and the public key that verifies it,
// set when the release is configured (CMake: QUARNEL_UPDATE_FEED_URL,
// QUARNEL_UPDATE_KEY). Both are empty in a build that has no feed.
#pragma once

#include <string_view>

namespace quarnel::updater {

std::string_view built_in_feed_url();
std::string_view built_in_update_key();

}  // namespace quarnel::updater
