/*
 * Implements the heap side of script values: freeing, copy-on-write and the sorted object map with
 * its optional shape, hash index and lazily made values. Look-ups go through position(), which
 * asks the shape, the map's own index or a binary search, and then make() fills a pending value
 * before it is handed out. Changes to the key set first leave the shape through unshape() and then
 * update or drop the index, so that stored positions keep matching the entries. Byte counts are
 * noted when a counted object is built and forgotten just before it is deleted.
 */
#include "plugins/rhai/value.h"

#include <algorithm>
#include <stdexcept>

#include "plugins/rhai/memory.h"

namespace quarnel::plugins::rhai {

namespace {

// Objects whose count reached zero while another object was being
// destroyed; the outermost destruction frees them one by one, so a value
// nested a million levels deep is released without deep recursion.
struct Graveyard {
  std::vector<HeapObject*> pending;
  bool draining = false;
};
thread_local Graveyard tl_graveyard;

// HeapObject has no virtual destructor, so the type tag selects the class to delete. The bytes are
// forgotten first, while the object can still be read.
void destroy_one(HeapObject* o) {
  forget_bytes(o);
  switch (o->type) {
    case Type::string:
      delete static_cast<StrObj*>(o);
      break;
    case Type::array:
      delete static_cast<ArrayObj*>(o);
      break;
    case Type::map:
      delete static_cast<MapObj*>(o);
      break;
    case Type::fn_ptr:
      delete static_cast<FnPtrObj*>(o);
      break;
    case Type::range:
      delete static_cast<RangeObj*>(o);
      break;
    case Type::custom:
      delete static_cast<CustomObj*>(o);
      break;
    case Type::shared:
      delete static_cast<SharedObj*>(o);
      break;
    default:
      break;
  }
}

}  // namespace

void destroy_heap_object(HeapObject* object) {
  Graveyard& g = tl_graveyard;
  // Reached when a destructor further up the stack releases its last reference to a child. For an
  // array in an array, deleting the outer one queues the inner one here, and the loop below
  // deletes it after the outer destructor has returned.
  if (g.draining) {
    g.pending.push_back(object);
    return;
  }
  g.draining = true;
  destroy_one(object);
  while (!g.pending.empty()) {
    HeapObject* next = g.pending.back();
    g.pending.pop_back();
    destroy_one(next);
  }
  g.draining = false;
}

Str::Str(std::string_view text) : p_(new StrObj(std::string(text))) {
  // The capacity is read from the stored string, after the text has moved in, so it is the space
  // really held.
  note_bytes(p_, p_->text.capacity());
}
Str::Str(std::string&& text) : p_(new StrObj(std::move(text))) {
  note_bytes(p_, p_->text.capacity());
}

Value Value::string(std::string_view text) {
  return string(Str(text));
}
Value Value::string(std::string&& text) {
  return string(Str(std::move(text)));
}
Value Value::string(Str s) {
  // The handle's reference passes to the value without a change of the count. `s` must hold an
  // object, because adopt reads its type.
  return adopt(s.release_object());
}
Value Value::array(std::vector<Value> items) {
  auto* o = new ArrayObj(std::move(items));
  note_bytes(o, o->items.capacity() * sizeof(Value));
  return adopt(o);
}
Value Value::map() {
  return adopt(new MapObj());
}

std::string& Value::mut_string() {
  auto* o = static_cast<StrObj*>(p_);
  // An immortal count is also different from 1, so literals take the copying branch too.
  if (o->refs != 1) {
    auto* copy = new StrObj(o->text);
    note_bytes(copy, copy->text.capacity());
    release(p_);
    p_ = copy;
    o = copy;
  }
  return o->text;
}

// A container changed in place may now hold a value that holds it: one made
// before the scope opened becomes a candidate too.
std::vector<Value>& Value::mut_array() {
  auto* o = static_cast<ArrayObj*>(p_);
  if (o->refs != 1) {
    auto* copy = new ArrayObj(o->items);
    note_bytes(copy, copy->items.capacity() * sizeof(Value));
    release(p_);
    p_ = copy;
    o = copy;
  } else {
    // Needed only here: in the other branch the constructor of the copy has already noted it.
    note_container(o);
  }
  return o->items;
}

MapObj& Value::mut_map() {
  auto* o = static_cast<MapObj*>(p_);
  if (o->refs != 1) {
    // A lazy map stays lazy in its copy: the pending bits and the source are copied, and no value
    // is made for it.
    auto* copy = new MapObj(*o);
    note_bytes(copy, map_bytes(*copy));
    release(p_);
    p_ = copy;
    o = copy;
  } else {
    note_container(o);
  }
  return *o;
}

namespace {

// Maps this large or larger are looked up through their index.
constexpr std::size_t kIndexFrom = 16;

std::size_t hash_key(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

// An open-addressing index of `count` keys (slot = position + 1).
template <class KeyOf>
std::vector<std::uint32_t> hash_index(std::size_t count, const KeyOf& key_of) {
  // A power of two lets a mask replace the modulo, and more than twice as many slots as keys
  // guarantees a free one to end each probe. 15 keys fit in 32 slots; 16 need 34 and get 64.
  std::size_t capacity = 32;
  while (capacity < count * 2 + 2) capacity *= 2;
  std::vector<std::uint32_t> index(capacity, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t h = hash_key(key_of(i)) & (capacity - 1);
    while (index[h] != 0) h = (h + 1) & (capacity - 1);
    index[h] = static_cast<std::uint32_t>(i + 1);
  }
  return index;
}

template <class KeyOf>
std::size_t look_up(const std::vector<std::uint32_t>& index, std::string_view key, const KeyOf& key_of) {
  const std::size_t mask = index.size() - 1;
  // A free slot ends the run of colliding keys, so reaching one proves the key absent.
  for (std::size_t h = hash_key(key) & mask; index[h] != 0; h = (h + 1) & mask) {
    const std::size_t at = index[h] - 1;
    if (key_of(at) == key) return at;
  }
  return std::string_view::npos;
}

}  // namespace

namespace {
// Starts at 1 because a property cache uses 0 in its upper half for "no shape".
std::atomic<std::uint32_t> next_shape_id{1};
}

MapShape::MapShape(std::vector<std::string> names) : id(next_shape_id.fetch_add(1)) {
  // Maps made from the shape use these positions as their key order, so sorting and removing
  // duplicates must come before the index is built: b, a, b becomes a at 0 and b at 1.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  keys.reserve(names.size());
  for (std::string& name : names) {
    Value v = make_immortal_string(std::move(name));
    // No retain is needed for the second handle: the count of an immortal string is left alone,
    // also when `v` goes.
    keys.push_back(Str::adopt(static_cast<StrObj*>(v.heap())));
  }
  index = hash_index(keys.size(), [&](std::size_t i) { return keys[i].view(); });
}

std::size_t MapShape::position(std::string_view key) const {
  return look_up(index, key, [&](std::size_t i) { return keys[i].view(); });
}

// The base is built anew, so the copy starts with its own count of 1. The index is not copied; a
// look-up that needs it builds it again.
MapObj::MapObj(const MapObj& other)
    : HeapObject(Type::map),
      entries_(other.entries_),
      shape_(other.shape_),
      source_(other.source_),
      item_(other.item_),
      pending_(other.pending_) {
  note_container(this);
}

Value MapObj::lazy(const MapShape& shape, Value source, std::uint32_t item) {
  if (shape.size() > MapShape::kMostKeys || !source.is_custom()) {
    throw std::logic_error("a lazy map needs a source and at most 128 keys");
  }
  auto* map = new MapObj();
  // Owned from here on, so the map is freed if a later step throws.
  Value out = Value::adopt(map);
  map->entries_.reserve(shape.size());
  for (const Str& key : shape.keys) map->entries_.emplace_back(key, Value());
  // Only the address is kept, so the shape must outlive the map.
  map->shape_ = &shape;
  map->source_ = std::move(source);
  map->item_ = item;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // One bit per entry over two words: entry 70 is bit 6 of word 1.
    map->pending_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  note_bytes(map, map_bytes(*map));
  return out;
}

bool MapObj::pending(const LazySource* source) const {
  // A source that is still held stands for "something is pending"; make() drops it with the last
  // bit.
  if (source_.is_unit()) return false;
  return !source || static_cast<const LazySource*>(&source_.custom()) == source;
}

void MapObj::make(std::size_t at) const {
  std::uint64_t& word = pending_[at / 64];
  const std::uint64_t bit = std::uint64_t{1} << (at % 64);
  if (at >= MapShape::kMostKeys || (word & bit) == 0) return;
  // Held for the call: the value made may be the map's last use of it.
  const Value source = source_;
  // The bit is cleared only after the value has arrived, so if value_at throws, the entry stays
  // pending and a later read tries again.
  entries_[at].second = static_cast<const LazySource&>(source.custom()).value_at(item_, at);
  word &= ~bit;
  if (pending_[0] == 0 && pending_[1] == 0) source_ = Value();
}

void MapObj::make_all() const {
  if (source_.is_unit()) return;
  for (std::size_t i = 0; i < entries_.size() && !source_.is_unit(); ++i) make(i);
}

void MapObj::unshape() {
  // Must run before the key set changes, since pending bits and value_at both go by the entry's
  // position in the shape.
  make_all();
  shape_ = nullptr;
}

const std::vector<std::pair<Str, Value>>& MapObj::entries() const {
  make_all();
  return entries_;
}

void MapObj::rebuild_index() const {
  index_ = std::make_unique<std::vector<std::uint32_t>>(
      hash_index(entries_.size(), [&](std::size_t i) { return entries_[i].first.view(); }));
}

std::size_t MapObj::position(std::string_view key, bool& found) const {
  if (shape_) {
    const std::size_t at = shape_->position(key);
    found = at != std::string_view::npos;
    // The 0 for an absent key is no insertion place; slot() searches for that itself.
    return found ? at : 0;
  }
  if (entries_.size() >= kIndexFrom) {
    if (!index_) rebuild_index();
    const std::size_t at = look_up(*index_, key, [&](std::size_t i) { return entries_[i].first.view(); });
    if (at != std::string_view::npos) {
      found = true;
      return at;
    }
  }
  // Also runs after a miss in the index, because `at` must then be the sorted place where the key
  // would go.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const std::pair<Str, Value>& e, std::string_view k) { return e.first.view() < k; });
  const std::size_t at = static_cast<std::size_t>(it - entries_.begin());
  found = at < entries_.size() && entries_[at].first.view() == key;
  return at;
}

// Expects the new entry to be in `entries_` already, at `at`.
void MapObj::index_insert(std::size_t at) {
  if (!index_) return;
  if (entries_.size() * 2 + 2 > index_->size()) {
    index_.reset();  // rebuilt larger at the next look-up
    return;
  }
  std::vector<std::uint32_t>& index = *index_;
  // The entries from `at` on moved one place up.
  for (std::uint32_t& slot : index) {
    // With an insertion at 3, a slot holding 4 (entry 3) becomes 5 (entry 4), and the new entry
    // then takes 4.
    if (slot != 0 && slot - 1 >= at) ++slot;
  }
  const std::size_t mask = index.size() - 1;
  std::size_t h = hash_key(entries_[at].first.view()) & mask;
  while (index[h] != 0) h = (h + 1) & mask;
  index[h] = static_cast<std::uint32_t>(at + 1);
}

const Value* MapObj::find(std::string_view key) const {
  bool found = false;
  const std::size_t i = position(key, found);
  if (!found) return nullptr;
  make(i);
  return &entries_[i].second;
}

const Value* MapObj::find(std::string_view key, std::atomic<std::uint64_t>& place) const {
  // The upper 32 bits hold the shape's id, the lower ones the position. Without a shape the upper
  // half is 0 and the lower is position + 1, so that 0 means empty. Position 5 is stored as 6
  // without a shape, and as (3 << 32) | 5 for shape 3. Id and position share one word, so a
  // relaxed load cannot mix two stores.
  const std::uint64_t cached = place.load(std::memory_order_relaxed);
  if (!shape_) {
    // A map of no key set: the place the key had last time is tried first
    // (the same script reads the same maps, mostly).
    if ((cached >> 32) == 0 && cached != 0) {
      const std::size_t hint = static_cast<std::uint32_t>(cached) - 1;
      // The hint may come from another map, so the key is compared before it is used. Nothing can
      // be pending here, as a map leaves its shape only with its values made or its source
      // dropped.
      if (hint < entries_.size() && entries_[hint].first.view() == key) return &entries_[hint].second;
    }
    bool found = false;
    const std::size_t at = position(key, found);
    if (!found) return nullptr;
    if (at < 0xFFFFFFFFu) place.store(at + 1, std::memory_order_relaxed);
    return &entries_[at].second;
  }
  std::size_t at = static_cast<std::uint32_t>(cached);
  // The same id means the same fixed keys, so the cached position holds without comparing the key.
  if ((cached >> 32) != shape_->id) {
    at = shape_->position(key);
    if (at == std::string_view::npos) return nullptr;
    place.store((std::uint64_t{shape_->id} << 32) | at, std::memory_order_relaxed);
  }
  make(at);
  return &entries_[at].second;
}

bool MapObj::contains(std::string_view key) const {
  bool found = false;
  position(key, found);
  return found;
}

Value* MapObj::find(std::string_view key) {
  bool found = false;
  const std::size_t i = position(key, found);
  if (!found) return nullptr;
  make(i);
  return &entries_[i].second;
}

Value& MapObj::slot(std::string_view key) {
  // Looks first with the plain view, so that a string object is allocated only for a new key.
  if (Value* present = find(key)) return *present;
  return slot(Str(key));
}

Value& MapObj::slot(const Str& key) {
  bool found = false;
  std::size_t i = position(key.view(), found);
  if (found) {
    make(i);
    return entries_[i].second;
  }
  if (shape_ || index_) {
    unshape();
    // The index answered "absent"; the sorted place comes from a search.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key.view(),
                               [](const std::pair<Str, Value>& e, std::string_view k) { return e.first.view() < k; });
    i = static_cast<std::size_t>(it - entries_.begin());
  }
  entries_.emplace(entries_.begin() + static_cast<std::ptrdiff_t>(i), key, Value());
  // Comes after the emplace, which index_insert relies on for the key and the new size.
  index_insert(i);
  return entries_[i].second;
}

bool MapObj::erase(std::string_view key, Value* removed) {
  bool found = false;
  const std::size_t i = position(key, found);
  if (!found) return false;
  // Makes pending values in place without moving entries, so `i` stays valid.
  unshape();
  if (removed) *removed = std::move(entries_[i].second);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  index_.reset();
  return true;
}

// Pending values are not made: they leave as unit, and the source is dropped with them.
std::vector<std::pair<Str, Value>> MapObj::take_entries() {
  std::vector<std::pair<Str, Value>> out = std::move(entries_);
  entries_.clear();
  index_.reset();
  shape_ = nullptr;
  source_ = Value();
  pending_ = {};
  return out;
}

void MapObj::replace_entries(std::vector<std::pair<Str, Value>> sorted) {
  entries_ = std::move(sorted);
  // Index, shape and pending bits all describe positions in the old entries, so they go together.
  index_.reset();
  shape_ = nullptr;
  source_ = Value();
  pending_ = {};
}

Value make_immortal_string(std::string text) {
  auto* o = new StrObj(std::move(text));
  // Set before any handle is copied, so that retain and release leave the count alone. The bytes
  // are not noted either.
  o->refs = HeapObject::kImmortal;
  return Value::adopt(o);
}

void free_immortal(Value& value) {
  if (!is_heap_type(value.type())) return;
  HeapObject* o = value.heap();
  if (o->refs != HeapObject::kImmortal) return;
  // Back to an ordinary count of 1, so the assignment below releases and deletes the object. No
  // other value may still refer to it; inline and counted values are left as they are.
  o->refs = 1;
  value = Value();  // the value's own reference was the last one
}

std::string_view type_name(const Value& v) {
  switch (v.type()) {
    case Type::unit:
      return "()";
    case Type::boolean:
      return "bool";
    case Type::integer:
      return "i64";
    case Type::floating:
      return "f64";
    case Type::character:
      return "char";
    case Type::string:
      return "string";
    case Type::array:
      return "array";
    case Type::map:
      return "map";
    case Type::fn_ptr:
      return "Fn";
    case Type::range:
      return v.range().inclusive ? "range=" : "range";
    case Type::custom:
      return v.custom().type_name();
    case Type::shared:
      // A captured variable's cell reports the type of the value inside it.
      return type_name(v.shared().value);
  }
  return "?";
}

}  // namespace quarnel::plugins::rhai
