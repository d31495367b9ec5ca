// The broken-links table as a file: one row per broken link with the
// columns Source, Destination, Status Code, Status, Type, Anchor Text, Alt
// Text, Follow, Link Position and Internal, in the format the file name's
// extension names (CSV when it names none). Both backends write it so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/backend/backend.h"
#include "store/links_read.h"

namespace quarnel::app {

// The rows written, or the writer's failure text.
Failable<std::uint64_t> write_broken_link_table(const std::vector<store::BrokenLinkRow>& rows,
                                                const std::string& path);

}  // namespace quarnel::app
