/*
 * Serves two preprocessor macros as views over string literals, valid for the whole run; a value
 * set by the build must include its quotes.
 */
#include "updater/build_settings.h"

#ifndef QUARNEL_UPDATE_FEED_URL
#define QUARNEL_UPDATE_FEED_URL ""
#endif
#ifndef QUARNEL_UPDATE_KEY
#define QUARNEL_UPDATE_KEY ""
#endif

namespace quarnel::updater {

std::string_view built_in_feed_url() { return QUARNEL_UPDATE_FEED_URL; }
std::string_view built_in_update_key() { return QUARNEL_UPDATE_KEY; }

}  // namespace quarnel::updater
