// Value: a parsed JSON document. Numbers keep their kind (unsigned integer,
// negative integer, float), and objects keep their members in the order of
// first insertion with each key once, as the records' readers require.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel::core::json {

class Value;
struct Member;

// A number of a file of records too large for a double (1e309): kept as its
// text, so that the record or field holding it is refused by its own reader
// (as any other bad value) while the file is written back as it was. Only a
// reader of a file of records makes one; no typed reader takes it.
struct OutOfRangeNumber {
  std::string text;
  friend bool operator==(const OutOfRangeNumber&, const OutOfRangeNumber&) = default;
};

using Array = std::vector<Value>;

// An object: members in insertion order, keys unique. Large objects get a
// hash index so that building and looking up stay linear.
class Object {
 public:
  Object() = default;
  Object(std::initializer_list<Member> members);
  Object(const Object& other);
  Object& operator=(const Object& other);
  Object(Object&&) noexcept;
  Object& operator=(Object&&) noexcept;
  ~Object();

  // Takes members in text order; a repeated key keeps its first place and
  // its last value.
  static Object from_members(std::vector<Member>&& members);

  std::size_t size() const;
  bool empty() const;
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // A new key goes to the end; a key already present keeps its place and
  // takes the new value.
  Value& insert_or_assign(std::string key, Value value);
  // The member's value, appended as null when the key is new.
  Value& operator[](std::string_view key);
  bool erase(std::string_view key);

  friend bool operator==(const Object& a, const Object& b);

 private:
  std::ptrdiff_t index_of(std::string_view key) const;
  void rebuild_index();

  std::vector<Member> members_;
  // Open addressing over members_ (slot = member index + 1), only for large
  // objects; behind a pointer so that small objects stay small.
  std::unique_ptr<std::vector<std::uint32_t>> index_;
};

class Value {
 public:
  enum class Kind : std::uint8_t {
    null,
    boolean,
    unsigned_integer,  // 0 and above
    signed_integer,    // below 0 only
    floating,
    string,
    array,
    object,
    out_of_range_number,  // not a number to any reader (is_number is false)
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  // Integers: 0 and above are unsigned, below 0 signed, as in parsed text.
  Value(int n) : Value(static_cast<long long>(n)) {}
  Value(long n) : Value(static_cast<long long>(n)) {}
  Value(long long n) {
    if (n >= 0) {
      data_ = static_cast<std::uint64_t>(n);
    } else {
      data_ = static_cast<std::int64_t>(n);
    }
  }
  Value(unsigned n) : data_(static_cast<std::uint64_t>(n)) {}
  Value(unsigned long n) : data_(static_cast<std::uint64_t>(n)) {}
  Value(unsigned long long n) : data_(static_cast<std::uint64_t>(n)) {}
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}
  Value(OutOfRangeNumber n) : data_(std::move(n)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_number() const {
    return kind() == Kind::unsigned_integer || kind() == Kind::signed_integer ||
           kind() == Kind::floating;
  }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Accessors: the caller checks the kind first.
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  // Any number as a float (integers converted to the nearest one).
  double to_float() const;
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }
  const OutOfRangeNumber& as_out_of_range_number() const { return std::get<OutOfRangeNumber>(data_); }

  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object, OutOfRangeNumber>
      data_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

// Defined here, where Member is complete.
inline Object::Object(Object&&) noexcept = default;
inline Object& Object::operator=(Object&&) noexcept = default;
inline std::size_t Object::size() const {
  return members_.size();
}
inline bool Object::empty() const {
  return members_.empty();
}

}  // namespace quarnel::core::json
