// Parses arbitrary bytes as an absolute URL and as a reference against a
// fixed base. Whatever parses must serialize to an href that parses back to
// the same URL, and the setters must keep that property.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/url/form_urlencoded.h"
#include "core/url/url.h"

namespace {

using quarnel::core::Url;

void check_round_trip(const Url& url) {
  auto again = Url::parse(url.href());
  if (!again.ok() || !(*again == url) || again->pathname() != url.pathname() ||
      again->host() != url.host() || again->search() != url.search() ||
      again->hash() != url.hash() || again->username() != url.username() ||
      again->password() != url.password() || again->port() != url.port())
    abort();
}

void exercise_setters(const Url& url, std::string_view value) {
  using Setter = void (Url::*)(std::string_view);
  static constexpr Setter kSetters[] = {
      &Url::set_protocol, &Url::set_username, &Url::set_password,
      &Url::set_host,     &Url::set_hostname, &Url::set_port,
      &Url::set_pathname, &Url::set_search,   &Url::set_hash,
  };
  for (Setter setter : kSetters) {
    Url copy = url;
    (copy.*setter)(value);
    check_round_trip(copy);
    (void)copy.origin();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Url base = *Url::parse("https://user:pw@example.com:8080/dir/page.html?q=1#f");
  std::string_view input(reinterpret_cast<const char*>(data), size);

  auto absolute = Url::parse(input);
  if (absolute.ok()) {
    check_round_trip(*absolute);
    (void)absolute->origin();
    (void)quarnel::core::parse_form_urlencoded(absolute->query());
  }
  auto relative = Url::parse(input, base);
  if (relative.ok()) check_round_trip(*relative);

  // Split the input: the first part picks a URL, the rest is a setter value.
  size_t cut = input.find('\x01');
  if (cut != std::string_view::npos && relative.ok()) {
    auto target = Url::parse(input.substr(0, cut), base);
    if (target.ok()) exercise_setters(*target, input.substr(cut + 1));
  } else if (relative.ok()) {
    exercise_setters(*relative, input.substr(0, 64));
  }
  return 0;
}
