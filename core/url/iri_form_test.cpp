#include "core/url/iri_form.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

TEST(IriForm, DecodesWhatReadsSafelyAndKeepsTheRestEncoded) {
  const struct {
    std::string url, shown;
  } cases[] = {
      {"https://shop.test/%E3%82%BB%E3%83%BC%E3%83%AB/", "https://shop.test/セール/"},
      {"https://shop.test/a?q=%e3%83%86%e3%82%b9%e3%83%88#%C3%A9", "https://shop.test/a?q=テスト#é"},
      {"https://xn--bcher-kva.de:8080/b%C3%BCcher", "https://bücher.de:8080/bücher"},
      {"https://user:pw@xn--bcher-kva.de/", "https://user:pw@bücher.de/"},
      // ASCII stays encoded: a decoded "/", "?" or "%" would change the address.
      {"https://s.test/a%2Fb%3Fc%25d%20e", "https://s.test/a%2Fb%3Fc%25d%20e"},
      // Bytes that are not UTF-8, and a sequence cut short.
      {"https://s.test/%FF%E3%83", "https://s.test/%FF%E3%83"},
      {"https://s.test/%E3%83%86%E3", "https://s.test/テ%E3"},
      // A direction override, a no-break space, a control: left encoded.
      {"https://s.test/%E2%80%AEfdp.exe", "https://s.test/%E2%80%AEfdp.exe"},
      {"https://s.test/a%C2%A0b%C2%85", "https://s.test/a%C2%A0b%C2%85"},
      {"https://s.test/%", "https://s.test/%"},
      {"https://s.test/%zz%E3%83%86", "https://s.test/%zzテ"},
      {"https://[::1]:8080/%E3%83%86", "https://[::1]:8080/テ"},
      {"https://s.test/plain", "https://s.test/plain"},
      // Hosts: a name in one script reads decoded; a look-alike of another
      // name keeps its Punycode (a Cyrillic "а" before "pple", an
      // all-Cyrillic "аррӏе", Latin mixed with Cyrillic "о"), label by label.
      {"http://xn--zckzah.xn--xckya1d0c.jp/", "http://テスト.ショップ.jp/"},
      {"http://xn--wgv71a119e.example/", "http://日本語.example/"},
      {"http://xn--strae-oqa.de/", "http://straße.de/"},
      {"http://xn--pple-43d.com/login", "http://xn--pple-43d.com/login"},
      {"http://xn--80ak6aa92e.com/", "http://xn--80ak6aa92e.com/"},
      {"http://xn--ggle-55da.xn--bcher-kva.de/", "http://xn--ggle-55da.bücher.de/"},
      // Not valid Punycode: left as written.
      {"http://xn--a.test/", "http://xn--a.test/"},
  };
  for (const auto& c : cases) EXPECT_EQ(iri_form(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace quarnel::core
