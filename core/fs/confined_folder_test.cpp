#include "core/fs/confined_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace quarnel::core::fs {
namespace {

namespace stdfs = std::filesystem;
using std::chrono::system_clock;

std::string slurp(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder "out" to write into, beside a folder "secret" that must stay
// untouched, with links from inside "out" to both.
class ConfinedFolderTest : public ::testing::TestWithParam<Resolution> {
 protected:
  void SetUp() override {
    tmp_.write("secret/file.txt", "secret");
    tmp_.write("out/inside/page.html", "page");
    stdfs::create_symlink(tmp_ / "secret", tmp_ / "out/link_out");
    stdfs::create_symlink(tmp_ / "secret/file.txt", tmp_ / "out/file_link_out");
    stdfs::create_symlink("inside", tmp_ / "out/link_in");
    stdfs::create_symlink("../../secret", tmp_ / "out/inside/up_link");
    auto opened = ConfinedFolder::open(tmp_ / "out", GetParam());
    ASSERT_TRUE(opened) << opened.error().message;
    folder_.emplace(std::move(*opened));
  }

  bool per_component() const { return GetParam() == Resolution::per_component; }
  void expect_secret_untouched() {
    EXPECT_EQ(slurp(tmp_ / "secret/file.txt"), "secret");
    EXPECT_EQ(std::distance(stdfs::directory_iterator(tmp_ / "secret"), {}), 1);
  }

  testing::TempDir tmp_;
  std::optional<ConfinedFolder> folder_;
};

TEST_P(ConfinedFolderTest, ResolvesAsAsked) {
  EXPECT_EQ(folder_->resolves_beneath(), GetParam() == Resolution::beneath);
}

// Every way a relative path could name something outside the folder.
TEST_P(ConfinedFolderTest, EscapingPathsAreRefusedForEveryOperation) {
  const char* escapes[] = {
      "../secret/file.txt",  // parent folder
      "inside/../../secret/file.txt",
      "/etc/hostname",            // absolute
      "link_out/file.txt",        // a folder link that leads out
      "inside/up_link/file.txt",  // a relative link that climbs out
      "file_link_out",            // a file link as the last component
  };
  for (const char* path : escapes) {
    SCOPED_TRACE(path);
    auto read = folder_->read_file(path);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find(kLeavesFolder), std::string::npos) << read.error().message;
    EXPECT_EQ(read.error().kind, CoreErrorKind::io);
    EXPECT_FALSE(folder_->write_file(path, "overwritten"));
    EXPECT_FALSE(folder_->set_modified_time(path, system_clock::time_point{}));
    EXPECT_FALSE(folder_->open_file(path, O_WRONLY | O_CREAT | O_TRUNC));
    expect_secret_untouched();
  }
  EXPECT_FALSE(folder_->create_folders("link_out/new"));
  EXPECT_FALSE(folder_->create_folders("../made"));
  EXPECT_FALSE(folder_->create_parent_folders("inside/up_link/new/file"));
  EXPECT_FALSE(folder_->rename("inside/page.html", "link_out/stolen.html"));
  EXPECT_FALSE(folder_->rename("link_out/file.txt", "taken.txt"));
  EXPECT_FALSE(folder_->exchange("inside/page.html", "link_out/file.txt"));
  EXPECT_FALSE(folder_->remove_file("link_out/file.txt"));
  EXPECT_FALSE(folder_->replace_file("link_out/state.json", "state.tmp", "{}"));
  for (const char* path : {"link_out", "inside/up_link", "../secret", "/tmp"}) {
    EXPECT_FALSE(folder_->subfolder(path)) << path;
  }
  EXPECT_FALSE(stdfs::exists(tmp_ / "made"));
  expect_secret_untouched();
}

TEST_P(ConfinedFolderTest, WritesCreatesRenamesAndStampsBeneath) {
  ASSERT_TRUE(folder_->create_parent_folders("site/a/b/page.html"));
  ASSERT_TRUE(folder_->write_file("site/a/b/page.html.part", "body"));
  ASSERT_TRUE(folder_->rename("site/a/b/page.html.part", "site/a/b/page.html"));
  EXPECT_EQ(slurp(tmp_ / "out/site/a/b/page.html"), "body");
  EXPECT_TRUE(folder_->create_folders("site/a"));  // existing folders are fine

  const auto when = system_clock::time_point(std::chrono::seconds(784111777));
  ASSERT_TRUE(folder_->set_modified_time("site/a/b/page.html", when));
  auto status = folder_->status("site/a/b/page.html");
  ASSERT_TRUE(status && status->has_value());
  EXPECT_TRUE((*status)->regular);
  EXPECT_EQ((*status)->size, 4u);
  EXPECT_EQ((*status)->modified, when);

  ASSERT_TRUE(folder_->replace_file(".state.json", ".state.json.tmp", "{\"v\":1}"));
  EXPECT_EQ(slurp(tmp_ / "out/.state.json"), "{\"v\":1}");
  EXPECT_FALSE(stdfs::exists(tmp_ / "out/.state.json.tmp"));

  auto read = folder_->read_file("site/a/b/page.html", 2);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "bo");
  // A file replaced from a temporary in another folder, with its time.
  ASSERT_TRUE(folder_->replace_file("site/a/b/page.html", ".state.json.tmp", "new body", 0644, when));
  EXPECT_FALSE(stdfs::exists(tmp_ / "out/.state.json.tmp"));
  status = folder_->status("site/a/b/page.html");
  ASSERT_TRUE(status && status->has_value());
  EXPECT_EQ((*status)->size, 8u);
  EXPECT_EQ((*status)->modified, when);
  ASSERT_TRUE(folder_->remove_file("site/a/b/page.html"));
  EXPECT_TRUE(folder_->remove_file("site/a/b/page.html"));  // already gone
  auto gone = folder_->status("site/a/b/page.html");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  auto missing_parent = folder_->status("nowhere/page.html");
  ASSERT_TRUE(missing_parent);
  EXPECT_FALSE(missing_parent->has_value());
}

// Two files trade places whole; a missing one is an error and changes nothing.
TEST_P(ConfinedFolderTest, ExchangeSwapsTwoFiles) {
  ASSERT_TRUE(folder_->write_file("a.txt", "first"));
  ASSERT_TRUE(folder_->create_folders("sub"));
  ASSERT_TRUE(folder_->write_file("sub/b.txt", "second"));
  ASSERT_TRUE(folder_->exchange("a.txt", "sub/b.txt"));
  EXPECT_EQ(slurp(tmp_ / "out/a.txt"), "second");
  EXPECT_EQ(slurp(tmp_ / "out/sub/b.txt"), "first");
  EXPECT_FALSE(folder_->exchange("a.txt", "missing.txt"));
  EXPECT_EQ(slurp(tmp_ / "out/a.txt"), "second");
  EXPECT_FALSE(stdfs::exists(tmp_ / "out/missing.txt"));
}

// A rename onto a link replaces the link; its target keeps its content.
TEST_P(ConfinedFolderTest, RenameOntoALinkReplacesTheLink) {
  ASSERT_TRUE(folder_->write_file("new.txt", "new"));
  ASSERT_TRUE(folder_->rename("new.txt", "file_link_out"));
  EXPECT_FALSE(stdfs::is_symlink(tmp_ / "out/file_link_out"));
  EXPECT_EQ(slurp(tmp_ / "out/file_link_out"), "new");
  expect_secret_untouched();
}

// A link planted at the temporary name is removed, not written through.
TEST_P(ConfinedFolderTest, ReplaceRemovesWhatHoldsTheTemporaryName) {
  ASSERT_TRUE(folder_->replace_file("state.json", "file_link_out", "{}"));
  EXPECT_EQ(slurp(tmp_ / "out/state.json"), "{}");
  EXPECT_FALSE(stdfs::exists(tmp_ / "out/file_link_out"));
  expect_secret_untouched();
  stdfs::create_directories(tmp_ / "out/busy.tmp/inner");
  EXPECT_FALSE(folder_->replace_file("state.json", "busy.tmp", "[]"));
  EXPECT_EQ(slurp(tmp_ / "out/state.json"), "{}");
}

TEST_P(ConfinedFolderTest, StatusReportsALastLinkWithoutFollowingIt) {
  auto status = folder_->status("file_link_out");
  ASSERT_TRUE(status && status->has_value());
  EXPECT_TRUE((*status)->symlink);
  EXPECT_FALSE((*status)->regular);
}

// A link that stays inside the folder is followed where the kernel resolves
// beneath the folder, and refused when components are walked one by one.
// Paths written beneath a held subfolder's descriptor name land in it, also
// after its path was moved away and a link out put in its place.
TEST_P(ConfinedFolderTest, ASubfolderStaysHeldWhateverTakesItsPath) {
  auto held = folder_->subfolder("inside");
  ASSERT_TRUE(held) << held.error().message;
  EXPECT_EQ(held->path(), tmp_ / "out/inside");
  stdfs::rename(tmp_ / "out/inside", tmp_ / "out/moved");
  stdfs::create_symlink(tmp_ / "secret", tmp_ / "out/inside");
  std::ofstream(held->descriptor_path() / "new.txt") << "new";
  EXPECT_EQ(slurp(tmp_ / "out/moved/new.txt"), "new");
  ASSERT_TRUE(held->write_file("other.txt", "other"));
  EXPECT_EQ(slurp(tmp_ / "out/moved/other.txt"), "other");
  expect_secret_untouched();
  auto same = folder_->subfolder("");
  ASSERT_TRUE(same);
  EXPECT_TRUE(stdfs::is_directory(same->descriptor_path() / "moved"));
}

TEST_P(ConfinedFolderTest, InternalLinksFollowTheResolution) {
  auto read = folder_->read_file("link_in/page.html");
  if (per_component()) {
    EXPECT_FALSE(read);
  } else {
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, "page");
  }
}

// A chain of links is followed while each stays inside the folder,
// however spelled; one leading out, or a name that is no link, is refused.
TEST_P(ConfinedFolderTest, LinksAreFollowedOnlyWhileTheyStayInside) {
  const stdfs::path out = tmp_ / "out";
  stdfs::create_symlink("inside/page.html", out / "in.txt");
  stdfs::create_symlink(stdfs::canonical(out) / "inside/page.html", out / "absolute.txt");
  stdfs::create_symlink("in.txt", out / "chain.txt");
  stdfs::create_symlink("inside/new.txt", out / "nothing.txt");
  stdfs::create_symlink("../inside/page.html", out / "inside/back.txt");
  stdfs::create_symlink("..", out / "inside/parent");
  const std::pair<const char*, const char*> followed[] = {
      {"in.txt", "inside/page.html"},      {"absolute.txt", "inside/page.html"}, {"chain.txt", "inside/page.html"},
      {"nothing.txt", "inside/new.txt"},   {"inside/back.txt", "inside/page.html"}, {"link_in", "inside"},
  };
  for (const auto& [name, reached] : followed) {
    auto got = folder_->followed_beneath(name);
    ASSERT_TRUE(got) << name << ": " << got.error().message;
    EXPECT_EQ(*got, reached) << name;
  }
  for (const char* name : {"file_link_out", "link_out", "inside/up_link", "inside/parent", "inside/page.html", "../x"}) {
    EXPECT_FALSE(folder_->followed_beneath(name)) << name;
  }
  expect_secret_untouched();
}

TEST_P(ConfinedFolderTest, ComponentsInTheWayAreErrors) {
  EXPECT_FALSE(folder_->create_folders("inside/page.html/sub"));  // a file in the way
  auto missing = folder_->read_file("nothing/here.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().system_error, std::errc::no_such_file_or_directory);
  EXPECT_NE(missing.error().message.find((tmp_ / "out/nothing/here.txt").string()),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ConfinedFolderTest,
                         ::testing::Values(Resolution::beneath, Resolution::per_component),
                         [](const auto& info) {
                           return info.param == Resolution::beneath ? "Beneath" : "PerComponent";
                         });

TEST(ConfinedFolder, MissingFolderIsAnError) {
  testing::TempDir tmp;
  auto opened = ConfinedFolder::open(tmp / "absent");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, CoreErrorKind::io);
  auto created = ConfinedFolder::create(tmp / "made/deep");
  ASSERT_TRUE(created);
  EXPECT_TRUE(stdfs::is_directory(tmp / "made/deep"));
}

// Only a name beneath a descriptor is a held folder's: the descriptor
// itself, however spelled, is a local user's own output.
TEST(DescriptorPath, OnlyANameBeneathADescriptorIsHeld) {
  for (const char* path : {"/proc/self/fd/7/out.csv", "/proc/self/fd/7/a/b", "/proc/self/fd/7/./x"}) {
    EXPECT_TRUE(is_beneath_descriptor_path(path)) << path;
  }
  for (const char* path : {"/proc/self/fd/1", "/proc/self/fd/1/", "/proc/self/fd/1/.", "/dev/fd/1", "/dev/stdout",
                           "/tmp/proc/self/fd/7/x", "/proc/self/fdx/7/x"}) {
    EXPECT_FALSE(is_beneath_descriptor_path(path)) << path;
  }
}

}  // namespace
}  // namespace quarnel::core::fs
