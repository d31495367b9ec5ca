// A refresh that reloads the page it is on (a bare delay such as "3", or a
// URL that names the page itself) sends the reader nowhere: it is no
// redirect, whatever its delay.
#pragma once

#include <string_view>

namespace quarnel::core {

// True when the refresh target, without its fragment, equals the page URL
// or, when given, the URL the fetch ended at.
bool is_self_refresh(std::string_view target, std::string_view page_url, std::string_view final_url = {});

}  // namespace quarnel::core
