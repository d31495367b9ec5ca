#include "render/cdp_tab.h"

#include "render/cdp_values.h"

namespace json = quarnel::core::json;

namespace quarnel::render {

boost::asio::awaitable<core::Result<CdpTab, CdpError>> open_tab(std::shared_ptr<CdpConnection> connection,
                                                                std::string url) {
  json::Object create_params;
  create_params.insert_or_assign("url", json::Value(std::move(url)));
  auto created = co_await connection->call("Target.createTarget", std::move(create_params));
  if (!created) co_return core::fail(std::move(created.error()));
  auto target = text_of(*created, "targetId");
  if (!target) co_return core::fail(CdpError{"Target.createTarget gave no targetId", false});
  json::Object attach_params;
  attach_params.insert_or_assign("targetId", json::Value(*target));
  attach_params.insert_or_assign("flatten", json::Value(true));
  auto attached = co_await connection->call("Target.attachToTarget", std::move(attach_params));
  if (!attached) co_return core::fail(std::move(attached.error()));
  auto session = text_of(*attached, "sessionId");
  if (!session) co_return core::fail(CdpError{"Target.attachToTarget gave no sessionId", false});
  CdpTab tab{std::move(connection), std::move(*target), std::move(*session)};
  // Not waited for: the session carries out its commands in order, so the
  // tab's first command already finds Runtime enabled (or fails as well).
  tab.send("Runtime.enable");
  co_return tab;
}

boost::asio::awaitable<void> close_tab(const CdpTab& tab, std::chrono::milliseconds limit) {
  (void)co_await tab.call("Page.close", {}, limit);
  tab.connection->remove_handler(tab.session_id);
}

}  // namespace quarnel::render
