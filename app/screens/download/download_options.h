// The download form's option catalogue: one constant record per field of
// MirrorOptions, in screen order, with the group it sits in, the kind of
// control that edits it and its three texts (label, hint, tooltip), looked
// up in the current language each time they are asked for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::app::screens {

enum class DownloadOptionKind : std::uint8_t {
  toggle, inverted_toggle, lines, list, text, password, whole, decimal, size, rate, choice, folder, file,
};

inline constexpr std::size_t kDownloadGroupCount = 7;
inline constexpr std::uint8_t kNoGroup = 255;

struct DownloadOption {
  std::string_view id;  // the JSON name of the MirrorOptions field
  std::uint8_t group;   // 0 to 6, kNoGroup for the addresses and the folder
  DownloadOptionKind kind;

  // "LIMIT_RATE": the element id of the option's label.
  std::string element_id() const;
  std::string label() const;
  std::string hint() const;
  std::string tip() const;
};

std::span<const DownloadOption> download_options();
const DownloadOption* find_download_option(std::string_view id);

// "what", "where", "saving", "gentle", "identity", "updating", "rendering".
std::string_view download_group_id(std::size_t group);
std::string download_group_title(std::size_t group);
std::string download_group_summary(std::size_t group);

struct UnitEntry {
  std::string_view text;  // never translated
  std::uint64_t multiplier;
};
inline constexpr std::array<UnitEntry, 3> kSizeUnits = {{{"KB", 1024}, {"MB", 1048576}, {"GB", 1073741824}}};
inline constexpr std::array<UnitEntry, 2> kRateUnits = {{{"KB/s", 1024}, {"MB/s", 1048576}}};

// The seven file-name styles in menu order: "auto" ... "uppercase".
inline constexpr std::array<std::string_view, 7> kFileStyles = {"auto",  "unix",      "windows",  "nocontrol",
                                                                "ascii", "lowercase", "uppercase"};

}  // namespace quarnel::app::screens
