// CdpTab: one browser tab (a page target) attached over the browser's
// connection with a flat session: its commands carry the session id and its
// events arrive under it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "render/cdp_connection.h"

namespace quarnel::render {

struct CdpTab {
  std::shared_ptr<CdpConnection> connection;
  std::string target_id;
  std::string session_id;

  boost::asio::awaitable<CdpResult> call(std::string_view method, core::json::Object params = {},
                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt) const {
    return connection->call(method, std::move(params), session_id, timeout);
  }
  CdpConnection::PendingCall begin(std::string_view method, core::json::Object params = {}) const {
    return connection->begin(method, std::move(params), session_id);
  }
  void send(std::string_view method, core::json::Object params = {}) const {
    connection->send(method, std::move(params), session_id);
  }
};

// Opens a tab on `url`, attaches to it and enables its Runtime domain.
boost::asio::awaitable<core::Result<CdpTab, CdpError>> open_tab(std::shared_ptr<CdpConnection> connection,
                                                                std::string url);
// Page.close, waiting at most `limit`; the outcome is not looked at.
boost::asio::awaitable<void> close_tab(const CdpTab& tab, std::chrono::milliseconds limit);

}  // namespace quarnel::render
