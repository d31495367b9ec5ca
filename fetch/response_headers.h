// The head of the last answer of a libcurl transfer. libcurl hands every
// head it reads to the header callback: interim 1xx answers, the hops of
// followed redirects and authentication challenges before the answer that
// carries the body. Each status line starts the collection over, so the
// fields read always belong to the status read.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/fetch_records.h"

namespace quarnel::fetch {

class ResponseHeaders {
 public:
  // Called when a head other than an interim (1xx) one is complete, before
  // its body; false stops the transfer.
  using HeadFn = std::function<bool(const ResponseHeaders&)>;

  explicit ResponseHeaders(HeadFn on_head = {});
  // libcurl keeps this object's address.
  ResponseHeaders(const ResponseHeaders&) = delete;
  ResponseHeaders& operator=(const ResponseHeaders&) = delete;

  // Makes this the header callback of `handle`, which must not outlive it.
  // A proxy tunnel's answer to CONNECT is kept out: it is not the server's.
  void attach(CURL* handle);

  // One header line as libcurl hands it over, line end included; false when
  // the transfer must stop.
  bool read_line(std::string_view line);

  // The code of the last status line; 0 before one, or when it has none.
  long status() const { return status_; }
  // The fields of the last head, in order, names as sent.
  const HeaderPairs& pairs() const { return pairs_; }
  // The first value of `name`, ASCII case ignored.
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;

 private:
  static std::size_t on_line(char* data, std::size_t size, std::size_t count, void* self);

  HeadFn on_head_;
  long status_ = 0;
  HeaderPairs pairs_;
  // The head has ended: what comes before the next status line is a
  // chunked body's trailer, not part of it.
  bool ended_ = false;
};

}  // namespace quarnel::fetch
