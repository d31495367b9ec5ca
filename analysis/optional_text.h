// OptionalText: a text that may be absent, held in one pointer. It reads as
// std::optional<std::string> does, but takes 8 bytes where the optional
// takes 40, which matters for the texts of a page summary that most pages
// lack (a redirect or AMP URL, a reason for not being indexable), kept for
// every page of a crawl of millions.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel::analysis {

class OptionalText {
 public:
  OptionalText() = default;
  OptionalText(std::nullopt_t) {}
  OptionalText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
  OptionalText(const char* text) : OptionalText(std::string(text)) {}
  OptionalText(const std::optional<std::string>& text) {
    if (text) text_ = std::make_unique<std::string>(*text);
  }
  OptionalText(std::optional<std::string>&& text) {
    if (text) text_ = std::make_unique<std::string>(std::move(*text));
  }
  OptionalText(const OptionalText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
  OptionalText(OptionalText&&) noexcept = default;
  OptionalText& operator=(const OptionalText& other) {
    if (this != &other) text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
    return *this;
  }
  OptionalText& operator=(OptionalText&&) noexcept = default;

  bool has_value() const { return text_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return *text_; }
  std::string& operator*() { return *text_; }
  const std::string* operator->() const { return text_.get(); }
  std::string* operator->() { return text_.get(); }
  void reset() { text_.reset(); }
  std::optional<std::string> optional() const { return text_ ? std::optional<std::string>(*text_) : std::nullopt; }

  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    return a.text_ && b.text_ ? *a.text_ == *b.text_ : !a.text_ && !b.text_;
  }
  friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.text_; }
  friend bool operator==(const OptionalText& a, std::string_view b) { return a.text_ && *a.text_ == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a == std::string_view(b); }
  friend bool operator==(const OptionalText& a, const std::string& b) { return a == std::string_view(b); }

  friend std::ostream& operator<<(std::ostream& out, const OptionalText& t) {
    return t.text_ ? out << '"' << *t.text_ << '"' : out << "(none)";
  }

 private:
  std::unique_ptr<std::string> text_;
};

}  // namespace quarnel::analysis
