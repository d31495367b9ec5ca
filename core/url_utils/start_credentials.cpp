#include "core/url_utils/start_credentials.h"

#include "core/url/percent_encode.h"
#include "core/url/url.h"

namespace quarnel::core::url_utils {

void move_start_url_credentials(CrawlConfig& config) {
  for (std::string& text : config.start_urls) {
    auto url = Url::parse(text);
    if (!url || !url->has_credentials()) continue;
    if (!config.auth) {
      config.auth = AuthConfig{AuthConfig::Http{percent_decode_to_utf8(url->username()),
                                                percent_decode_to_utf8(url->password())}};
    }
    url->set_username("");
    url->set_password("");
    text = std::string(url->href());
  }
}

}  // namespace quarnel::core::url_utils
