// Result<T, E>: the value of an operation or the error that stopped it. Errors
// cross layer boundaries as values; nothing is thrown across them.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarnel::core {

// Marks a value as an error, so that Result can tell it from a success even when T and E are the
// same type.
template <class E>
struct Failure {
  E error;
};

// `return fail(error);` from a function returning Result<T, E>.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

// Keeps the value at index 0 of a variant or the error at index 1, and reaches them by index
// because T and E may be the same type. Check ok() first: asking for the one that is not held
// makes std::get throw std::bad_variant_access.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : storage_(std::in_place_index<0>, value) {}
  Result(T&& value) : storage_(std::in_place_index<0>, std::move(value)) {}
  // Lets a function return whatever T can be built from, such as a string literal for std::string.
  // Result itself is excluded, so that copies and moves stay with their own constructors.
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class F>
  Result(Failure<F> failure) : storage_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return storage_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(storage_); }
  const T& value() const& { return std::get<0>(storage_); }
  T&& value() && { return std::get<0>(std::move(storage_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(storage_); }
  const E& error() const& { return std::get<1>(storage_); }
  E&& error() && { return std::get<1>(std::move(storage_)); }

 private:
  std::variant<T, E> storage_;
};

// There is no value to store, so an empty optional means success and a default-constructed Result
// is ok. error() dereferences the optional without a check, so call it only when ok() is false.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class F>
  Result(Failure<F> failure) : error_(std::move(failure.error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return *std::move(error_); }

 private:
  std::optional<E> error_;
};

}  // namespace quarnel::core
