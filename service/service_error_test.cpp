/*
 * Pins down how ServiceError classifies failures: the numbers and words of its kinds, and the kind
 * and message that come out of a file system error, a core error or a failed background task. The
 * tests call the static conversions directly and open no service, so a failure here points at the
 * conversion itself.
 */
#include "service/service_error.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/async/blocking_pool.h"

namespace quarnel::service {
namespace {

// The first and last checks fix 0 for NotFound and 9 for Internal, so a kind inserted between them
// or a changed order fails here.
TEST(ServiceError, KindsKeepTheirNumbersAndWords) {
  EXPECT_EQ(static_cast<int>(ServiceErrorKind::NotFound), 0);
  EXPECT_EQ(static_cast<int>(ServiceErrorKind::Internal), 9);
  EXPECT_EQ(kind_words(ServiceErrorKind::NotFound), "not found");
  EXPECT_EQ(kind_words(ServiceErrorKind::Io), "I/O error");
  EXPECT_EQ(kind_words(ServiceErrorKind::Render), "rendering error");
  EXPECT_EQ(kind_words(ServiceErrorKind::Internal), "internal error");
}

TEST(ServiceError, FileSystemErrorsAreNotFoundOnlyForMissingPaths) {
  ServiceError not_found = ServiceError::from_io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(not_found.kind, ServiceErrorKind::NotFound);
  EXPECT_EQ(not_found.message, std::make_error_code(std::errc::no_such_file_or_directory).message());
  // A refused permission, a full disk and a directory in a file's place all have to stay Io,
  // although each also comes from a path.
  for (auto code : {std::errc::permission_denied, std::errc::no_space_on_device, std::errc::is_a_directory}) {
    EXPECT_EQ(ServiceError::from_io(std::make_error_code(code)).kind, ServiceErrorKind::Io);
  }
}

TEST(ServiceError, CoreErrorsConvertByVariantKeepingTheirShownText) {
  struct Case {
    core::CoreError error;
    ServiceErrorKind kind;
    std::string message;
  };
  // Six of the seven rows carry a prefix in their text, such as "io: disk"; other() shows its text
  // bare, hence "else". Two variants, invalid_url and parse, share the kind InvalidInput.
  const Case cases[] = {
      {core::CoreError::io("disk"), ServiceErrorKind::Io, "io: disk"},
      {core::CoreError::invalid_url("x"), ServiceErrorKind::InvalidInput, "invalid url: x"},
      {core::CoreError::config("c"), ServiceErrorKind::Config, "config: c"},
      {core::CoreError::storage("locked"), ServiceErrorKind::Storage, "storage: locked"},
      {core::CoreError::network("down"), ServiceErrorKind::Network, "network: down"},
      {core::CoreError::parse("bad"), ServiceErrorKind::InvalidInput, "parse: bad"},
      {core::CoreError::other("else"), ServiceErrorKind::Internal, "else"},
  };
  for (const Case& c : cases) {
    ServiceError e = ServiceError::from_core(c.error);
    // The message names the row that failed, since the loop gives no other hint.
    EXPECT_EQ(e.kind, c.kind) << c.message;
    EXPECT_EQ(e.message, c.message);
  }
}

TEST(ServiceError, FailedBackgroundTaskIsInternalWithItsCause) {
  ServiceError e = ServiceError::background_task_failed(core::async::worker_thread_failed("boom"));
  EXPECT_EQ(e.kind, ServiceErrorKind::Internal);
  EXPECT_EQ(e.message, "background task failed: boom");
}

}  // namespace
}  // namespace quarnel::service
