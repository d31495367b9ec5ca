/*
 * Implements the ordered object behind a JSON value and the conversion of numbers to double. The
 * member vector holds the data and its order; the optional hash index only maps keys to positions
 * in it and can be rebuilt from it at any time. Lookups and insertions go through index_of, which
 * scans while there is no index and probes once there is one. Whatever moves members must
 * therefore rebuild or drop the index.
 */
#include "core/json/value.h"

#include <limits>

#include <algorithm>

namespace quarnel::core::json {
namespace {

// Below this size a linear scan beats hashing.
constexpr std::size_t kIndexThreshold = 12;

// Lookup, insertion and rebuild must share this function, or indexed keys are not found. Bytes are
// taken as unsigned, so the result does not depend on the signedness of char, and the
// multiplication wraps modulo 2^64.
std::uint64_t hash_key(std::string_view key) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

Object::Object(std::initializer_list<Member> members) {
  for (const Member& m : members) insert_or_assign(m.key, m.value);
}

Object::Object(const Object& other) : members_(other.members_) {
  // Slots hold positions, not pointers, so a copied index fits the copied members.
  if (other.index_) index_ = std::make_unique<std::vector<std::uint32_t>>(*other.index_);
}

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    members_ = other.members_;
    // An index left over from the old members would give wrong positions when `other` has none.
    index_.reset();
    if (other.index_) index_ = std::make_unique<std::vector<std::uint32_t>>(*other.index_);
  }
  return *this;
}

Object::~Object() = default;

Object Object::from_members(std::vector<Member>&& members) {
  Object object;
  if (members.size() <= kIndexThreshold) {
    // Small objects: repeated keys are rare, a pairwise check is cheapest.
    std::size_t kept = 0;
    // Compacts in place: members[0, kept) are the unique ones so far. With a:1, b:2, a:3 the third
    // finds j = 0 and overwrites its value, leaving a:3, b:2.
    for (std::size_t i = 0; i < members.size(); ++i) {
      std::size_t j = 0;
      while (j < kept && members[j].key != members[i].key) ++j;
      if (j < kept) {
        members[j].value = std::move(members[i].value);
      } else if (kept != i) {
        // Reached only after a duplicate left a gap, so a member is never moved onto itself.
        members[kept++] = std::move(members[i]);
      } else {
        ++kept;
      }
    }
    members.resize(kept);
    object.members_ = std::move(members);
    return object;
  }
  object.members_.reserve(members.size());
  for (Member& m : members) object.insert_or_assign(std::move(m.key), std::move(m.value));
  return object;
}

std::vector<Member>::const_iterator Object::begin() const {
  return members_.begin();
}
std::vector<Member>::const_iterator Object::end() const {
  return members_.end();
}

std::ptrdiff_t Object::index_of(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].key == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  const std::vector<std::uint32_t>& index = *index_;
  const std::size_t mask = index.size() - 1;
  // Linear probing. The mask needs a power-of-two size, and the search ends because at least half
  // the slots are empty.
  for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = index[slot];
    if (entry == 0) return -1;
    if (members_[entry - 1].key == key) return static_cast<std::ptrdiff_t>(entry - 1);
  }
}

void Object::rebuild_index() {
  // Doubles until at most half full: 13 to 16 members get 32 slots, 17 get 64.
  std::size_t capacity = 32;
  while (capacity < members_.size() * 2) capacity *= 2;
  if (!index_) index_ = std::make_unique<std::vector<std::uint32_t>>();
  std::vector<std::uint32_t>& index = *index_;
  index.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    std::size_t slot = hash_key(members_[i].key) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

const Value* Object::find(std::string_view key) const {
  const std::ptrdiff_t i = index_of(key);
  return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].value;
}

Value* Object::find(std::string_view key) {
  const std::ptrdiff_t i = index_of(key);
  return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].value;
}

// The returned reference, like a pointer from find, points into the member vector and may dangle
// after a later insertion or erasure.
Value& Object::insert_or_assign(std::string key, Value value) {
  const std::ptrdiff_t i = index_of(key);
  if (i >= 0) {
    Value& slot = members_[static_cast<std::size_t>(i)].value;
    slot = std::move(value);
    return slot;
  }
  members_.push_back(Member{std::move(key), std::move(value)});
  // The size already counts the new member, so its slot value is the size itself. The 13th member
  // creates the first index.
  if (index_ && members_.size() * 2 <= index_->size()) {
    std::vector<std::uint32_t>& index = *index_;
    const std::size_t mask = index.size() - 1;
    std::size_t slot = hash_key(members_.back().key) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<std::uint32_t>(members_.size());
  } else if (members_.size() > kIndexThreshold) {
    rebuild_index();
  }
  return members_.back().value;
}

Value& Object::operator[](std::string_view key) {
  if (Value* v = find(key)) return *v;
  return insert_or_assign(std::string(key), Value());
}

bool Object::erase(std::string_view key) {
  const std::ptrdiff_t i = index_of(key);
  if (i < 0) return false;
  members_.erase(members_.begin() + i);
  // Erasing shifts every later member down by one, which makes their stored positions wrong. Each
  // erase is thus linear in the object's size.
  if (members_.size() > kIndexThreshold) {
    rebuild_index();
  } else {
    index_.reset();
  }
  return true;
}

// Order counts: {"a":1,"b":2} differs from {"b":2,"a":1}. The index is left out, as it holds no
// data of its own.
bool operator==(const Object& a, const Object& b) {
  return a.members_ == b.members_;
}

double Value::to_float() const {
  switch (kind()) {
    case Kind::unsigned_integer: return static_cast<double>(as_unsigned());
    case Kind::signed_integer: return static_cast<double>(as_signed());
    case Kind::floating: return as_float();
    // Only the sign survives: "-1e309" gives negative infinity. Kinds that hold no number give
    // 0.0, so a caller that must tell them from zero checks the kind first.
    case Kind::out_of_range_number:
      return as_out_of_range_number().text.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                                            : std::numeric_limits<double>::infinity();
    default: return 0.0;
  }
}

}  // namespace quarnel::core::json
