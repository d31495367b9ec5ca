// What would take the place of the loaded crawl while it runs: a crawl
// started from an address, a list or another mode, or a stored crawl
// opened or resumed. The root view asks before either happens.
#pragma once

#include <cstdint>
#include <functional>

namespace quarnel::app {

enum class ReplaceCrawl : std::uint8_t { start, open };

// Runs `go` once nothing stands in the way: at once with false when no crawl
// is in progress; with true after the user agreed and the running crawl was
// told to stop; never when the user cancels. `kept` (may be empty) runs
// instead when the user cancels and the running crawl stays.
using BeforeReplacingCrawl =
    std::function<void(ReplaceCrawl what, std::function<void(bool replaced)> go, std::function<void()> kept)>;

}  // namespace quarnel::app
