// What a test puts into the opening of crawl files: a moment between the
// checks of a name and the opening by that name, where a test renames
// another file into place; and the moment a fold asks the log's thread to
// hold off. None is set unless a test sets one; each opening or hold costs
// one relaxed load.
#pragma once

#include <filesystem>
#include <functional>

namespace quarnel::store {

// Runs `hook` with the path just before each SQLite connection of a crawl
// file opens by name, until it is set again (an empty function clears it).
void set_before_open_hook(std::function<void(const std::filesystem::path&)> hook);

// Runs `hook` on the thread that asks the log's thread for a hold, just
// before it waits for one, until it is set again.
void set_before_hold_hook(std::function<void()> hook);

}  // namespace quarnel::store
