// Arbitrary bytes through every reading path: free values, a record with
// every field kind (text and parsed-value paths) and a tagged choice. Nothing
// may crash, hang or leak; whatever reads must write and read back equal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/json.h"

namespace fuzz {

// Runs each input from libFuzzer through the JSON library, using sample types whose JSON shape is
// declared by template specialisations. The input is parsed into a tree, which, if that works, is
// written, parsed again and read as the two sample types. The same text is then read straight into
// those types, whether or not the tree parsed. A failed check aborts, which the fuzzer reports as
// a crash.
enum class Mode { site, list, other };

struct Inner {
  std::uint64_t size = 1;
  double ratio = 0.5;
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Record {
  Mode mode = Mode::site;
  std::vector<std::string> urls;
  std::optional<std::uint32_t> depth;
  std::int64_t offset = 0;
  float weight = 0;
  std::optional<double> rate;
  std::vector<std::pair<std::string, std::string>> headers;
  Inner inner;
  quarnel::core::json::OrderedMap<bool> flags;
  quarnel::core::json::Value extra;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const Record&, const Record&) = default;
};

using Choice = std::variant<std::monostate, double, std::vector<std::string>, Inner>;

}  // namespace fuzz

namespace quarnel::core::json {
template <>
struct JsonEnum<fuzz::Mode> {
  static constexpr std::array<std::string_view, 3> names = {"site", "list", "other"};
};
template <>
struct JsonRecord<fuzz::Inner> {
  static RecordDesc<fuzz::Inner> describe() {
    // With a default record no field is required: both {} and [] read as size 1 and ratio 0.5.
    return RecordDesc<fuzz::Inner>("Inner", {field<&fuzz::Inner::size, UsizeCodec>("size"),
                                             field<&fuzz::Inner::ratio>("ratio")})
        .with_default_record([] { return fuzz::Inner{}; });
  }
};
template <>
struct JsonRecord<fuzz::Record> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static RecordDesc<fuzz::Record> describe() {
    using R = fuzz::Record;
    // Only mode is required in an object. In an array the optional fields need their place too:
    // ["site"] fails with invalid length 2, since urls at index 1 may be absent but depth at index
    // 2 may not.
    return {
        "Record",
        {field<&R::mode>("mode"), field<&R::urls>("urls").defaulted(), field<&R::depth>("depth"),
         field<&R::offset>("offset").defaulted(), field<&R::weight>("weight").defaulted(),
         field<&R::rate>("rate"), field<&R::headers>("headers").defaulted(),
         field<&R::inner>("inner").defaulted(), field<&R::flags>("flags").defaulted(),
         field<&R::extra>("extra").defaulted(), field<&R::bytes>("bytes").defaulted()}};
  }
};
template <>
struct JsonTagged<fuzz::Choice> {
  static TaggedDesc<fuzz::Choice> describe() {
    using C = fuzz::Choice;
    // The numbers are positions in the Choice variant, so they must change if its alternatives are
    // reordered.
    return {"Choice",
            {unit<C, 0>("none"), newtype<C, 1>("fixed"), newtype<C, 2>("names"),
             newtype<C, 3>("inner")}};
  }
};
}  // namespace quarnel::core::json

namespace {

namespace qj = quarnel::core::json;

// Unlike assert, this still tests when NDEBUG is defined.
void check(bool condition) {
  if (!condition) std::abort();
}

// A float that is not finite has no written form that reads back.
bool finite(const fuzz::Record& r) {
  // An absent rate passes. NaN must be kept out of round_trip also because it never equals itself.
  return std::isfinite(r.weight) && (!r.rate || std::isfinite(*r.rate)) &&
         std::isfinite(r.inner.ratio);
}

template <class T>
void round_trip(const T& value) {
  for (qj::Form form : {qj::Form::compact, qj::Form::pretty}) {
    const std::string text = qj::write_json(value, form);
    auto back = qj::read_json<T>(text);
    check(back.ok());
    check(*back == value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto value = qj::parse(text);
  if (value.ok()) {
    for (qj::Form form : {qj::Form::compact, qj::Form::pretty}) {
      auto again = qj::parse(qj::serialize(*value, form));
      check(again.ok());
      check(*again == *value);
    }
    auto from_value = qj::read_json_value<fuzz::Record>(*value);
    if (from_value.ok() && finite(*from_value)) round_trip(*from_value);
    (void)qj::read_json_value<fuzz::Choice>(*value);
  } else {
    check(value.error().has_position());
  }

  // The text reader refuses a field key given twice, while the value reader has no such test, so
  // the two paths can disagree and their results are not compared.
  auto record = qj::read_json<fuzz::Record>(text);
  if (record.ok() && finite(*record)) round_trip(*record);
  if (!record.ok()) check(!record.error().message.empty());

  auto choice = qj::read_json<fuzz::Choice>(text);
  if (choice.ok()) {
    // The second read has only to succeed; its value is not compared with the first.
    auto back = qj::read_json<fuzz::Choice>(qj::write_json(*choice));
    check(back.ok());
  }
  return 0;
}
