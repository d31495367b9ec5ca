// The memory a thread's script values hold, counted against a ceiling. Each
// heap object records the bytes it was last counted with; the evaluator
// recounts an object after it grows and stops a run whose values together
// pass the engine's memory limit, so that a script building many large
// values fails instead of exhausting the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

// Bytes held by the live script values of this thread.
std::int64_t thread_live_bytes();

// Counts `object` as holding `bytes` from now on (immortal ones are not counted).
void note_bytes(HeapObject* object, std::size_t bytes);
// Takes the object's bytes off the count (it is being freed).
void forget_bytes(HeapObject* object);

std::size_t map_bytes(const MapObj& map);
// Counts the value's own heap object again after a change.
void recount(const Value& value);

}  // namespace quarnel::plugins::rhai
