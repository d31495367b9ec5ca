/*
 * Checks the two ways an error leaves the program: as text with its kind in front, and as a
 * portable error number. Both tests run a table of cases.
 */
#include "core/core_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

namespace quarnel::core {
namespace {

// One row per kind; a new kind needs a row here and a prefix in core_error_prefix.
TEST(CoreError, ShownWithItsKindExceptOther) {
  const struct {
    CoreError error;
    const char* shown;
  } cases[] = {
      {CoreError::io("disk full"), "io: disk full"},
      {CoreError::invalid_url("relative URL without a base"), "invalid url: relative URL without a base"},
      {CoreError::config("bad pattern"), "config: bad pattern"},
      {CoreError::storage("locked"), "storage: locked"},
      {CoreError::network("timeout"), "network: timeout"},
      {CoreError::parse("bad"), "parse: bad"},
      {CoreError::other("crawl already running"), "crawl already running"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.shown);
}

// Only the system's own categories give a number that reads as errno; the
// number of another category would name a different cause.
TEST(CoreError, PortableErrorNumberKeepsOnlyTheSystemsCategories) {
  // The empty code belongs to the system category with value 0, so its row shows that success
  // gives no number instead of 0. The last two rows are real errors from library categories and
  // still give none.
  const struct {
    std::error_code code;
    std::optional<std::int64_t> number;
  } cases[] = {
      {{}, std::nullopt},
      {std::error_code(EACCES, std::generic_category()), EACCES},
      {std::error_code(ENOSPC, std::system_category()), ENOSPC},
      {std::make_error_code(std::future_errc::broken_promise), std::nullopt},
      {std::make_error_code(std::io_errc::stream), std::nullopt},
  };
  // The code's own message is printed on failure, since the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(portable_error_number(c.code), c.number) << c.code.message();
}

}  // namespace
}  // namespace quarnel::core
