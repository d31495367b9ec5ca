/*
 * Checks the order in which the save folders are tried, with fixed lambdas as the known folders,
 * so the result does not depend on the machine. An empty path and an unset function both count as
 * no folder.
 */
#include "app/screens/crawl/detail/fix_with_ai.h"

#include <gtest/gtest.h>

#include <QDir>

namespace quarnel::app::screens {
namespace {

TEST(DefaultSaveFolder, DownloadsThenHomeThenTheWorkingDirectory) {
  const std::string working = QDir::currentPath().toStdString();
  auto folder = [](std::string path) { return [path] { return path; }; };
  const auto temp = folder("/tmp-not-for-the-brief");
  struct Case {
    KnownFolders folders;
    std::string expected;
  };
  // The fourth row offers a temporary folder and still expects the working directory.
  const Case cases[] = {
      {{folder("/d/Downloads"), folder("/home/ann"), temp}, "/d/Downloads"},
      {{folder(""), folder("/home/ann"), temp}, "/home/ann"},
      {{{}, folder("/home/ann"), temp}, "/home/ann"},
      {{folder(""), folder(""), temp}, working},
      {{{}, {}, {}}, working},
  };
  for (const Case& c : cases) EXPECT_EQ(default_save_folder(c.folders), c.expected);
  // The package keeps the temporary folder as its last choice.
  EXPECT_EQ(default_export_folder({folder(""), folder(""), temp}), "/tmp-not-for-the-brief");
}

}  // namespace
}  // namespace quarnel::app::screens
