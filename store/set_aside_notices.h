// What is told of a file set aside beside a crawl (a log or a plug-in store
// that is not its own, store/side_files.h): logged as a warning, and kept
// for the program's users, who are told where they look (the window's
// notices, an MCP answer's warnings, the console's JSON answers). The
// program keeps the last kKeptSetAsideNotices; each user reads them through
// a SetAsideNotices of its own, so that every one of them is told each one
// once, whoever asks first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value.h"

namespace quarnel::store {

enum class SetAsideKind {
  another_crawls_log,    // the log of another crawl than the file's
  another_states_log,    // the crawl's log, written on another state of its file
  untied_log,            // a log that nothing ties to the file
  another_crawls_store,  // the plug-in store of another crawl
};

struct SetAsideNotice {
  SetAsideKind kind = SetAsideKind::untied_log;
  std::filesystem::path file;   // the file set aside, by the name it had
  std::filesystem::path crawl;  // the crawl file (for a log, its database) it was beside
  std::filesystem::path kept;   // where it is kept

  // The notice in English, as the log and MCP tell it: "{file} was the
  // write-ahead log of another crawl than {crawl}: it is not applied to it
  // and is kept as {kept}", and so on for each kind.
  std::string sentence() const;
};

void tell_set_aside(SetAsideNotice notice);

// An answer's "warnings" (those it held first, then each notice's
// sentence), as the console's JSON and MCP answers carry them.
void add_set_aside_warnings(core::json::Object& answer, const std::vector<SetAsideNotice>& notices);

// The name of a logger a front end may register to tell it in (one it keeps
// on when it quiets the rest); without one it is told in the default log.
inline constexpr std::string_view kSetAsideLog = "quarnel::store::set_aside";

inline constexpr std::size_t kKeptSetAsideNotices = 50;

class SetAsideNotices {
 public:
  // Told what is told from now on.
  SetAsideNotices();
  // What was told since the last take (or since this was made), oldest
  // first; only the last kKeptSetAsideNotices of it when more were told
  // meanwhile (the program's log names every one).
  std::vector<SetAsideNotice> take();

 private:
  std::uint64_t next_;
};

}  // namespace quarnel::store
