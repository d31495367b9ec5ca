// Reading tool and prompt arguments into their parameter records, and the
// input schema each record advertises. Both come from one declaration per
// record (param_reader.cpp), so what the schema says is what the reader
// takes.
//
// Reading rules: keys match field names exactly and unknown keys are
// ignored; null for an optional field means absent; a value of the wrong
// JSON type is refused, never replaced by a default; the first refused
// member (in request order) wins, then the first missing required field
// (in declaration order). A repeated key cannot reach the reader: the
// request's JSON reader keeps its last value.
#pragma once

#include <string>

#include "core/json/value.h"
#include "core/result.h"
#include "mcp/params/prompt_args.h"
#include "mcp/params/tool_params.h"

namespace quarnel::mcp {

// Reads T from a call's `arguments` (an object, or null when the call has
// none). The error is the reader's message, such as "missing field
// `crawl_id`", without line or column.
template <class T>
core::Result<T, std::string> read_params(const core::json::Value& arguments);

// The JSON Schema 2020-12 document of T's arguments; generated once.
template <class T>
core::json::Value input_schema();

// The hand-written schemas of the id fields: a string enumeration of the
// tab, bulk export and report ids in catalogue order.
core::json::Value tab_schema();
core::json::Value bulk_schema();
core::json::Value report_schema();

}  // namespace quarnel::mcp
