// The updater's two JSON files are read as whole documents that refuse a key
// repeated anywhere, at any depth: the feed's manifest is signed as written,
// and a repeated key would let two readers see two different manifests.
#pragma once

#include <string>
#include <string_view>

#include "core/json/value.h"
#include "core/result.h"

namespace quarnel::updater {

// One JSON value with only whitespace around it; the reason otherwise.
core::Result<core::json::Value, std::string> read_strict_document(std::string_view text);

}  // namespace quarnel::updater
