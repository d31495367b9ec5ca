// OrderedMap: a map from text to values that keeps the order of insertion.
// A key inserted again keeps its first place and takes the new value, which
// is how the records' maps read JSON objects with repeated keys.
//
// Small maps are searched in order; past kIndexFrom entries a hash index
// keeps inserts and lookups constant-time, so a page with thousands of
// distinct tags cannot make reading its record quadratic.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarnel::core::json {

template <class T>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, T>;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  static constexpr std::size_t kIndexFrom = 32;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) insert_or_assign(e.first, e.second);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  const T* find(std::string_view key) const {
    const std::ptrdiff_t i = position(key);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
  }
  T& insert_or_assign(std::string key, T value) {
    const std::ptrdiff_t i = position(key);
    if (i >= 0) {
      T& slot = entries_[static_cast<std::size_t>(i)].second;
      slot = std::move(value);
      return slot;
    }
    if (!index_.empty()) {
      index_.emplace(key, entries_.size());
    } else if (entries_.size() + 1 > kIndexFrom) {
      index_.reserve(entries_.size() * 2);
      for (std::size_t k = 0; k < entries_.size(); ++k) index_.emplace(entries_[k].first, k);
      index_.emplace(key, entries_.size());
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return entries_.back().second;
  }

  // Equal entries in the same order; the index is only a search aid.
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::ptrdiff_t position(std::string_view key) const {
    if (!index_.empty()) {
      const auto found = index_.find(key);
      return found == index_.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }

  std::vector<value_type> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace quarnel::core::json
