/*
 * Keeps a per-thread byte total current by adding the change in an object's size since its last
 * count, so recounting an unchanged object alters nothing.
 */
#include "plugins/rhai/memory.h"

#include <algorithm>
#include <limits>

namespace quarnel::plugins::rhai {

namespace {
thread_local std::int64_t tl_live_bytes = 0;
}

std::int64_t thread_live_bytes() {
  return tl_live_bytes;
}

void note_bytes(HeapObject* o, std::size_t bytes) {
  if (o->refs == HeapObject::kImmortal) return;
  const auto clamped = static_cast<std::uint32_t>(
      std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
  // An object last counted at 100 bytes that now holds 160 adds 60 to the total.
  tl_live_bytes += static_cast<std::int64_t>(clamped) - static_cast<std::int64_t>(o->accounted);
  o->accounted = clamped;
}

void forget_bytes(HeapObject* o) {
  tl_live_bytes -= o->accounted;
  // With the record at zero, a second call takes nothing more off.
  o->accounted = 0;
}

std::size_t map_bytes(const MapObj& map) {
  return map.capacity() * sizeof(std::pair<Str, Value>);
}

void recount(const Value& v) {
  switch (v.type()) {
    case Type::string:
      note_bytes(v.heap(), v.str().text.capacity());
      break;
    case Type::array:
      note_bytes(v.heap(), v.arr().items.capacity() * sizeof(Value));
      break;
    case Type::map:
      note_bytes(v.heap(), map_bytes(v.map_obj()));
      break;
    default:
      break;
  }
}

}  // namespace quarnel::plugins::rhai
