// Files that move together or not at all: a crawl file and its plug-in
// store go to their new names as a pair, or both stay where they were, so
// that no crawl is ever left beside another crawl's store. Every rename
// refuses to replace a file at its target; a move that fails moves back
// what was moved before it, last first.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "service/service_error.h"

namespace quarnel::service {

struct FileMove {
  std::filesystem::path from;
  std::filesystem::path to;
  std::string what;  // the file in the message: "the crawl file", "its plug-in store"
};

// Moves each file in turn; `before_each` (for tests) runs just before each
// rename. On a failure the error of that move is returned (a taken target:
// conflict "{to} already exists"; else the system's) once the files moved
// are back at their old names. When a move back fails too, the message
// goes on with where each file stands now: "{error}; moving back failed:
// the crawl file is at {to}, its plug-in store at {from}".
ServiceResult<void> move_files_together(const std::vector<FileMove>& moves,
                                        const std::function<void(const FileMove&)>& before_each = nullptr);

}  // namespace quarnel::service
