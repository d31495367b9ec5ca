#include "service/settings/settings_follow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "service/runtime/block_on.h"
#include "service/service_testing.h"
#include "service/settings/settings_file.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;

// The watch lasts while the console is on and ends once another program
// switches it off; the token is the one another program saved last.
TEST(SettingsFollow, TheWatchAndTheTokenFollowAnotherProgramsChanges) {
  TempDir dir{"quarnel-settings-follow"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  Service other = testing::open_or_die(testing::small_options(dir / "data"));
  ASSERT_TRUE(other.modify_settings([](Settings& s) {
    s.cli.enabled = true;
    s.mcp.token = "tok-aaa";
  }));
  EXPECT_EQ(block_on(service, current_mcp_token(service)), "tok-aaa");
  ASSERT_TRUE(other.modify_settings([](Settings& s) { s.mcp.token = "tok-bbb"; }));
  EXPECT_EQ(block_on(service, current_mcp_token(service)), "tok-bbb");

  auto watching = boost::asio::co_spawn(boost::asio::make_strand(service.runtime().executor()),
                                        watch_cli_switch(service, std::chrono::milliseconds(10)),
                                        boost::asio::use_future);
  EXPECT_EQ(watching.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ASSERT_TRUE(other.modify_settings([](Settings& s) { s.cli.enabled = false; }));
  ASSERT_EQ(watching.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  watching.get();
}

// Removed while the program runs, the file gives the defaults, as an opening
// without it does; there but unreadable, it keeps the copy in use and is
// named until it reads again or is gone.
TEST(SettingsFollow, AFileRemovedOrUnreadableMidRun) {
  TempDir dir{"quarnel-settings-follow"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"));
  Service other = testing::open_or_die(testing::small_options(dir / "data"));
  ASSERT_TRUE(other.modify_settings([&](Settings& s) { s.mcp.import_dir = (dir / "imports").string(); }));
  EXPECT_TRUE(service.refresh_settings());
  ASSERT_TRUE(service.settings().mcp.import_dir);
  const fs::path file = settings_path(dir / "data");

  fs::rename(file, dir / "kept.json");
  fs::create_directory(file);
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_EQ(service.settings_problem(), file.string() + " is a folder, not a file");
  EXPECT_TRUE(service.settings().mcp.import_dir);
  // The same version back: nothing to read, nothing wrong.
  fs::remove(file);
  fs::rename(dir / "kept.json", file);
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_FALSE(service.settings_problem());

  fs::rename(file, dir / "kept.json");
  fs::create_symlink(dir / "nowhere.json", file);
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_EQ(service.settings_problem(), file.string() + " cannot be read: No such file or directory");
  EXPECT_TRUE(service.settings().mcp.import_dir);

  // Taken away, the link leaves the copy in use, to be saved again.
  fs::remove(file);
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_FALSE(service.settings_problem());
  EXPECT_TRUE(service.settings().mcp.import_dir);

  fs::rename(dir / "kept.json", file);
  EXPECT_TRUE(service.refresh_settings());
  fs::remove(file);
  EXPECT_TRUE(service.refresh_settings());
  EXPECT_FALSE(service.settings_problem());
  EXPECT_FALSE(service.settings().mcp.import_dir);
  EXPECT_EQ(service.settings().data_dir, service.data_dir().string());
  // Nothing there and nothing held: nothing more to take.
  EXPECT_FALSE(service.refresh_settings());
}

}  // namespace
}  // namespace quarnel::service
