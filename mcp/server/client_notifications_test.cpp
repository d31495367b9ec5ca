/*
 * Checks how notifications are named and which sessions get service events. Three servers share
 * one real service, each with an Inbox that counts what its client was sent. Events arrive from a
 * task of their own, so the test waits on the inboxes instead of reading the counts at once.
 */
#include "mcp/server/client_notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "mcp/server/mcp_server.h"
#include "service/service_testing.h"
#include "testing/temp_dir.h"

namespace quarnel::mcp {
namespace {

// What one client was sent.
struct Inbox {
  // Guards `received`, which the notify callback raises while the test's thread waits for it or
  // reads it.
  std::mutex mutex;
  std::condition_variable changed;
  int received = 0;
  CallContext context() {
    CallContext c;
    c.notify = [this](core::json::Value) {
      std::lock_guard lock(mutex);
      ++received;
      changed.notify_all();
      return true;
    };
    return c;
  }
  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    // The predicate is checked before waiting too, so an event that came earlier is not missed.
    // Ten seconds without enough events give false. Extra events also pass here, which is why the
    // exact count is checked at the end.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return received >= n; });
  }
  int count() {
    std::lock_guard lock(mutex);
    return received;
  }
};

Message notification(std::string method) {
  Message m;
  m.kind = MessageKind::notification;
  m.method = std::move(method);
  return m;
}

TEST(ClientNotifications, NamesEachKind) {
  EXPECT_EQ(classify_notification("notifications/initialized"), ClientNotification::initialized);
  EXPECT_EQ(classify_notification("notifications/cancelled"), ClientNotification::cancelled);
  EXPECT_EQ(classify_notification("notifications/progress"), ClientNotification::progress);
  EXPECT_EQ(classify_notification("notifications/roots/list_changed"), ClientNotification::roots_list_changed);
  // A method with the usual prefix but an unknown ending falls to custom.
  EXPECT_EQ(classify_notification("notifications/anything_else"), ClientNotification::custom);
}

TEST(ClientNotifications, EachClientThatFinishedTheHandshakeGetsTheEvents) {
  testing::TempDir dir("quarnel-mcp-notify");
  service::Service service = service::testing::open_or_die(service::testing::small_options(dir / "data"));
  McpServer first(service), second(service), silent(service);
  Inbox a, b, c;
  first.notified(notification("notifications/initialized"), a.context());
  second.notified(notification("notifications/initialized"), b.context());
  second.notified(notification("notifications/initialized"), b.context());  // no second forwarder
  // This session sends only kinds that start no task, so its inbox has to stay empty.
  silent.notified(notification("notifications/roots/list_changed"), c.context());
  silent.notified(notification("notifications/progress"), c.context());
  // Each forwarder took its receiver before notified() returned.
  service.emit(service::event::CrawlOpened{"one"});
  ASSERT_TRUE(a.wait_for(1));
  ASSERT_TRUE(b.wait_for(1));
  service.emit(service::event::CrawlClosed{"one"});
  ASSERT_TRUE(a.wait_for(2));
  ASSERT_TRUE(b.wait_for(2));
  // A second forwarder would have sent its copies by the time the third event arrives.
  service.emit(service::event::CrawlOpened{"two"});
  ASSERT_TRUE(a.wait_for(3));
  ASSERT_TRUE(b.wait_for(3));
  // Gives late copies time to arrive before the exact counts are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Three events were emitted; a second forwarder for this session would push the count above 3.
  EXPECT_EQ(b.count(), 3) << "one forwarder per session";
  EXPECT_EQ(c.count(), 0) << "no handshake, no pushed notifications";
}

}  // namespace
}  // namespace quarnel::mcp
