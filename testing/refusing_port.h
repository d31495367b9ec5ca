// A loopback port that refuses every connection for as long as the object
// lives: bound and never listened on, so no other test can take it
// meanwhile, as one could a port that was merely free a moment ago.
#pragma once

#include <cstdint>

namespace quarnel::testing {

class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace quarnel::testing
