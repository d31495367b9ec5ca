// Value: one Rhai value. Unit, booleans, integers, floats and characters are
// held inline; strings, arrays, maps, function pointers, ranges and host
// objects live in reference-counted heap objects with copy-on-write, so that
// assignment copies cheaply and keeps Rhai's value semantics (changing a copy
// never changes the original).
//
// Reference counts are not atomic: a value belongs to the thread that runs
// the script. The one exception is the literals of a compiled script, which
// several threads read at once; they are immortal (their count is never
// touched) and are copied before any change.
//
// Releasing a deeply nested value never recurses: objects whose count drops
// to zero while another is being destroyed wait in a per-thread list.
//
// A closure holds the cells of the variables it captured, so values can hold
// themselves, which counting alone never frees: CycleScope (cycle_scope.h)
// frees those when the call that made them is over.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::plugins::rhai {

enum class Type : std::uint8_t {
  unit,
  boolean,
  integer,
  floating,
  character,
  // heap types from here on
  string,
  array,
  map,
  fn_ptr,
  range,
  custom,
  shared,  // a captured variable's cell; never seen by scripts
};

constexpr bool is_heap_type(Type t) { return t >= Type::string; }

struct HeapObject {
  static constexpr std::uint32_t kImmortal = 0xFFFFFFFFu;
  std::uint32_t refs = 1;
  Type type;
  // Bytes counted against the per-thread memory ceiling (0 for immortal).
  std::uint32_t accounted = 0;
  // A container's place in its thread's list of cycle candidates, plus one;
  // 0 when it is not a candidate (cycle_scope.h).
  std::uint32_t candidate = 0;
  explicit HeapObject(Type t) : type(t) {}
  HeapObject(const HeapObject&) = delete;
  HeapObject& operator=(const HeapObject&) = delete;
  inline ~HeapObject();
};

// Containers (arrays, maps, function pointers, cells) made, or changed in
// place, while a CycleScope is open on their thread become its candidates.
namespace cycles {
extern constinit thread_local std::uint32_t open_scopes;
void add_candidate(HeapObject* object);
void drop_candidate(HeapObject* object);
}  // namespace cycles

inline void note_container(HeapObject* o) {
  if (o->candidate == 0 && cycles::open_scopes != 0) cycles::add_candidate(o);
}
inline HeapObject::~HeapObject() {
  if (candidate != 0) cycles::drop_candidate(this);
}

class Value;
struct StrObj;
struct ArrayObj;
struct MapObj;
struct FnPtrObj;
struct RangeObj;
struct CustomObj;
struct SharedObj;

void destroy_heap_object(HeapObject* object);

inline void retain(HeapObject* o) {
  if (o->refs != HeapObject::kImmortal) ++o->refs;
}
inline void release(HeapObject* o) {
  if (o->refs == HeapObject::kImmortal) return;
  if (--o->refs == 0) destroy_heap_object(o);
}

// An owning handle on a string object; the map keys and names use it.
class Str {
 public:
  Str() = default;
  explicit Str(std::string_view text);
  explicit Str(std::string&& text);
  static Str adopt(StrObj* object) {
    Str s;
    s.p_ = object;
    return s;
  }
  Str(const Str& other);
  Str(Str&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Str& operator=(Str other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Str();
  std::string_view view() const;
  StrObj* object() const { return p_; }
  StrObj* release_object() { return std::exchange(p_, nullptr); }

 private:
  StrObj* p_ = nullptr;
};

class Value {
 public:
  Value() : tag_(Type::unit), i_(0) {}
  static Value boolean(bool b) {
    Value v;
    v.tag_ = Type::boolean;
    v.b_ = b;
    return v;
  }
  static Value integer(std::int64_t i) {
    Value v;
    v.tag_ = Type::integer;
    v.i_ = i;
    return v;
  }
  static Value floating(double f) {
    Value v;
    v.tag_ = Type::floating;
    v.f_ = f;
    return v;
  }
  static Value character(char32_t c) {
    Value v;
    v.tag_ = Type::character;
    v.c_ = c;
    return v;
  }
  static Value string(std::string_view text);
  static Value string(std::string&& text);
  static Value string(Str s);
  static Value array(std::vector<Value> items);
  static Value map();
  // Takes over an object whose count already includes this reference.
  static Value adopt(HeapObject* object) {
    Value v;
    v.tag_ = object->type;
    v.p_ = object;
    return v;
  }

  Value(const Value& other) : tag_(other.tag_), i_(other.i_) {
    if (is_heap_type(tag_)) retain(p_);
  }
  Value(Value&& other) noexcept : tag_(other.tag_), i_(other.i_) {
    other.tag_ = Type::unit;
    other.i_ = 0;
  }
  Value& operator=(const Value& other) {
    if (is_heap_type(other.tag_)) retain(other.p_);
    HeapObject* old = is_heap_type(tag_) ? p_ : nullptr;
    tag_ = other.tag_;
    i_ = other.i_;
    if (old) release(old);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    HeapObject* old = is_heap_type(tag_) ? p_ : nullptr;
    tag_ = other.tag_;
    i_ = other.i_;
    other.tag_ = Type::unit;
    other.i_ = 0;
    if (old) release(old);
    return *this;
  }
  // Cheap stores of inline values.
  void set_int(std::int64_t v) {
    if (is_heap_type(tag_)) {
      *this = Value::integer(v);
      return;
    }
    tag_ = Type::integer;
    i_ = v;
  }
  ~Value() {
    if (is_heap_type(tag_)) release(p_);
  }
  void swap(Value& other) noexcept {
    std::swap(tag_, other.tag_);
    std::swap(i_, other.i_);
  }

  Type type() const { return tag_; }
  bool is_unit() const { return tag_ == Type::unit; }
  bool is_bool() const { return tag_ == Type::boolean; }
  bool is_int() const { return tag_ == Type::integer; }
  bool is_float() const { return tag_ == Type::floating; }
  bool is_char() const { return tag_ == Type::character; }
  bool is_string() const { return tag_ == Type::string; }
  bool is_array() const { return tag_ == Type::array; }
  bool is_map() const { return tag_ == Type::map; }
  bool is_fn_ptr() const { return tag_ == Type::fn_ptr; }
  bool is_range() const { return tag_ == Type::range; }
  bool is_custom() const { return tag_ == Type::custom; }
  bool is_shared() const { return tag_ == Type::shared; }

  bool as_bool() const { return b_; }
  std::int64_t as_int() const { return i_; }
  double as_float() const { return f_; }
  char32_t as_char() const { return c_; }
  HeapObject* heap() const { return p_; }

  // Typed views; the caller checks the type first.
  const StrObj& str() const;
  std::string_view string_view() const;
  const ArrayObj& arr() const;
  const MapObj& map_obj() const;
  const FnPtrObj& fn_ptr() const;
  const RangeObj& range() const;
  const CustomObj& custom() const;
  SharedObj& shared() const;

  // Copy-on-write access for changes: an object shared with another value
  // (or immortal) is copied first, so the change is this value's alone.
  std::string& mut_string();
  std::vector<Value>& mut_array();
  MapObj& mut_map();

  // Whether no other value holds this heap object.
  bool unique() const { return !is_heap_type(tag_) || p_->refs == 1; }

 private:
  Type tag_;
  union {
    bool b_;
    std::int64_t i_;
    double f_;
    char32_t c_;
    HeapObject* p_;
  };
};

struct StrObj : HeapObject {
  std::string text;
  StrObj() : HeapObject(Type::string) {}
  explicit StrObj(std::string t) : HeapObject(Type::string), text(std::move(t)) {}
};

struct ArrayObj : HeapObject {
  std::vector<Value> items;
  ArrayObj() : HeapObject(Type::array) { note_container(this); }
  explicit ArrayObj(std::vector<Value> v) : HeapObject(Type::array), items(std::move(v)) { note_container(this); }
};

struct MapShape;
struct LazySource;

// An object map: keys unique and kept sorted by their bytes, as Rhai's maps
// iterate.
// Large maps get a hash index over the entries for their look-ups; a map
// made from a shape (a fixed key set, as every view of a crawl record has)
// uses the shape's index instead for as long as its keys stay the shape's.
// A lazy map (MapObj::lazy) has all its keys from the start and each value
// made by its source when first read, so a script pays only for the values
// it reads. Entries are added or removed only through the methods (or
// replaced whole with replace_entries), which keep the index and the
// pending values in step; entries() makes every pending value first.
struct MapObj : HeapObject {
  MapObj() : HeapObject(Type::map) { note_container(this); }
  MapObj(const MapObj& other);

  // A map with the shape's keys, the value of entry i made as
  // source.value_at(item, i) when first read. `source` holds a LazySource.
  static Value lazy(const MapShape& shape, Value source, std::uint32_t item);

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // The same through a cache of the key's place, kept by the caller for
  // one key (a script's read of a property): a page map's key is then found
  // without hashing it, another map's tried at its place of last time.
  const Value* find(std::string_view key, std::atomic<std::uint64_t>& place) const;
  // Whether `key` is a key (its value is not made).
  bool contains(std::string_view key) const;
  // The value under `key`, inserted as unit when new.
  Value& slot(std::string_view key);
  Value& slot(const Str& key);
  void set(std::string_view key, Value value) { slot(key) = std::move(value); }
  bool erase(std::string_view key, Value* removed = nullptr);
  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return entries_.capacity(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  // The key of entry i (key order); its value is not made.
  const Str& key_at(std::size_t i) const { return entries_[i].first; }
  // Every entry in key order, pending values made first.
  const std::vector<std::pair<Str, Value>>& entries() const;
  // Takes entries already sorted by key, each key once.
  void replace_entries(std::vector<std::pair<Str, Value>> sorted);
  // Whether values are still to be made (by the source `source`, when given).
  bool pending(const LazySource* source = nullptr) const;
  // The values made so far (pending ones are unit), none of them made now.
  template <class F>
  void for_each_made(F&& f) const {
    for (const auto& entry : entries_) f(entry.second);
  }
  // Empties the map; its entries go to the caller.
  std::vector<std::pair<Str, Value>> take_entries();

 private:
  std::size_t position(std::string_view key, bool& found) const;
  void index_insert(std::size_t at);
  void rebuild_index() const;
  void make(std::size_t at) const;
  void make_all() const;
  // Before a key is added or removed: every value made, the shape left.
  void unshape();

  // Values are made in const look-ups: the map is the same map, only
  // sooner at hand.
  mutable std::vector<std::pair<Str, Value>> entries_;
  // Slot = entry position + 1; 0 is free.
  mutable std::unique_ptr<std::vector<std::uint32_t>> index_;
  const MapShape* shape_ = nullptr;
  // While values are pending: the source, the item it made the map as and
  // a bit per pending entry.
  mutable Value source_;
  std::uint32_t item_ = 0;
  mutable std::array<std::uint64_t, 2> pending_{};
};

// A fixed key set made once and kept for the life of the process: the keys
// (immortal strings, sorted) and their hash index, which the maps made from
// it share.
struct MapShape {
  static constexpr std::size_t kMostKeys = 128;  // a lazy map's pending bits
  explicit MapShape(std::vector<std::string> names);
  MapShape(const MapShape&) = delete;
  MapShape& operator=(const MapShape&) = delete;
  // The place of `key` in key order; none (npos) when it is not a key.
  std::size_t position(std::string_view key) const;
  std::size_t size() const { return keys.size(); }

  std::vector<Str> keys;
  std::vector<std::uint32_t> index;  // slot = position + 1; 0 is free
  const std::uint32_t id;            // never 0, one per shape of the process
};

struct FnDef;

// A function pointer: a function name and the values curried into it. A
// closure is a pointer to its anonymous function with its captured cells
// curried in front of the arguments.
struct FnPtrObj : HeapObject {
  Str name;
  std::vector<Value> curry;
  const FnDef* resolved = nullptr;  // the script function, when known
  FnPtrObj() : HeapObject(Type::fn_ptr) { note_container(this); }
};

struct RangeObj : HeapObject {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool inclusive = false;
  RangeObj() : HeapObject(Type::range) {}
};

// A value of a host type; the host derives from it.
struct CustomObj : HeapObject {
  CustomObj() : HeapObject(Type::custom) {}
  virtual ~CustomObj() = default;
  virtual std::string_view type_name() const = 0;
};

// A host object that makes the values of the lazy maps made from it, each
// when a script first reads it. It lives as long as the maps it made hold
// it, on their thread.
struct LazySource : CustomObj {
  // The value of entry `at` (key order) of the map made as `item`.
  virtual Value value_at(std::uint32_t item, std::size_t at) const = 0;
};

struct SharedObj : HeapObject {
  Value value;
  SharedObj() : HeapObject(Type::shared) { note_container(this); }
};

inline Str::Str(const Str& other) : p_(other.p_) {
  if (p_) retain(p_);
}
inline Str::~Str() {
  if (p_) release(p_);
}
inline std::string_view Str::view() const {
  return p_ ? std::string_view(p_->text) : std::string_view();
}
// The heap objects derive from HeapObject (the host's objects have a
// vtable in front of it), so the pointer is converted, not reinterpreted.
inline const StrObj& Value::str() const {
  return *static_cast<const StrObj*>(p_);
}
inline std::string_view Value::string_view() const {
  return static_cast<const StrObj*>(p_)->text;
}
inline const ArrayObj& Value::arr() const {
  return *static_cast<const ArrayObj*>(p_);
}
inline const MapObj& Value::map_obj() const {
  return *static_cast<const MapObj*>(p_);
}
inline const FnPtrObj& Value::fn_ptr() const {
  return *static_cast<const FnPtrObj*>(p_);
}
inline const RangeObj& Value::range() const {
  return *static_cast<const RangeObj*>(p_);
}
inline const CustomObj& Value::custom() const {
  return *static_cast<const CustomObj*>(p_);
}
inline SharedObj& Value::shared() const {
  return *static_cast<SharedObj*>(p_);
}

// A string object that is never counted or freed, for the literals of a
// compiled script (shared between threads).
Value make_immortal_string(std::string text);
// Frees an immortal string (the compiled script owns its literals).
void free_immortal(Value& value);

// Rhai's type names: "()", "bool", "i64", "f64", "char", "string", "array",
// "map", "Fn", "range", "range=" and a host type's own name.
std::string_view type_name(const Value& value);

}  // namespace quarnel::plugins::rhai
