// OrderedMap: a map from text to values that keeps the order of insertion.
// A key inserted again keeps its first place and takes the new value, which
// is how the records' maps read JSON objects with repeated keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::core::json {

template <class T>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, T>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) insert_or_assign(e.first, e.second);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  const T* find(std::string_view key) const {
    for (const auto& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  T& insert_or_assign(std::string key, T value) {
    for (auto& e : entries_) {
      if (e.first == key) {
        e.second = std::move(value);
        return e.second;
      }
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return entries_.back().second;
  }

  friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

 private:
  std::vector<value_type> entries_;
};

}  // namespace quarnel::core::json
