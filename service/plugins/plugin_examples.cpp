// The three example plug-ins a new data directory receives, compiled into
// the program from service/plugins/plugin_examples/, and brought up to date
// in an older one where its user never changed them.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/text/fnv1a.h"
#include "service/plugins/plugin_examples.h"
#include "service/data_dir/atomic_file.h"
#include "service/plugins/plugin_host.h"

#define QUARNEL_EMBED(symbol, file)            \
  asm(".pushsection .rodata\n"                 \
      ".global " #symbol "_begin\n" #symbol    \
      "_begin:\n"                              \
      ".incbin \"" file "\"\n"                 \
      ".global " #symbol "_end\n" #symbol      \
      "_end:\n"                                \
      ".byte 0\n"                              \
      ".popsection\n");                        \
  extern "C" const char symbol##_begin[];      \
  extern "C" const char symbol##_end[];

QUARNEL_EMBED(quarnel_example_eeat, QUARNEL_PLUGIN_EXAMPLES_DIR "/eeat_checker.rhai")
QUARNEL_EMBED(quarnel_example_headings, QUARNEL_PLUGIN_EXAMPLES_DIR "/heading_structure.rhai")
QUARNEL_EMBED(quarnel_example_thin, QUARNEL_PLUGIN_EXAMPLES_DIR "/thin_content_by_template.rhai")

namespace quarnel::service {

const std::vector<ExamplePlugin>& example_plugins() {
  static const std::vector<ExamplePlugin> examples = {
      {"eeat_checker.rhai", std::string_view(quarnel_example_eeat_begin,
                                             static_cast<std::size_t>(quarnel_example_eeat_end - quarnel_example_eeat_begin))},
      {"heading_structure.rhai",
       std::string_view(quarnel_example_headings_begin,
                        static_cast<std::size_t>(quarnel_example_headings_end - quarnel_example_headings_begin))},
      {"thin_content_by_template.rhai",
       std::string_view(quarnel_example_thin_begin,
                        static_cast<std::size_t>(quarnel_example_thin_end - quarnel_example_thin_begin))},
  };
  return examples;
}

std::uint64_t example_text_hash(std::string_view text) { return core::text::fnv1a_64(text); }

namespace {

struct ShippedTexts {
  std::string_view file_name;
  std::vector<std::uint64_t> hashes;
};

// The texts earlier versions shipped, by example_text_hash. When an example
// changes, the hash of the text it replaces joins its list, so the data
// directories that still hold it receive the new one.
const std::vector<ShippedTexts>& earlier_texts() {
  static const std::vector<ShippedTexts> texts = {
      {"eeat_checker.rhai",
       {0x36b3381a2ffd91deull, 0xfe17c9c617f05244ull, 0x3aa12f8f51241654ull, 0x0556259c3fdf0595ull,
        0x6c89aa2c809bdda5ull, 0x76c938a48df6de3bull, 0xa30e341da8098570ull, 0x90a0e08d5af675dfull}},
      {"heading_structure.rhai", {0x61dc2eea82ea06c4ull}},
      {"thin_content_by_template.rhai", {0xd92f3a1a952f2110ull}},
  };
  return texts;
}

}  // namespace

bool shipped_before(std::string_view file_name, std::string_view text) {
  const std::uint64_t hash = example_text_hash(text);
  for (const ShippedTexts& shipped : earlier_texts()) {
    if (shipped.file_name != file_name) continue;
    return std::find(shipped.hashes.begin(), shipped.hashes.end(), hash) != shipped.hashes.end();
  }
  return false;
}

namespace {

// What a folder's examples were last brought up to: this version's texts,
// by their hash, so that a later start reads none of them again.
std::string examples_stamp() {
  std::string all;
  for (const ExamplePlugin& example : example_plugins()) {
    all += example.file_name;
    all += '\0';
    all += example.text;
    all += '\0';
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(example_text_hash(all)));
  return std::string(hex) + "\n";
}

}  // namespace

void update_example_plugins(const std::filesystem::path& dir, const std::filesystem::path& stamp_file) {
  const std::string stamp = examples_stamp();
  {
    std::ifstream in(stamp_file, std::ios::binary);
    const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (seen == stamp) return;
  }
  for (const ExamplePlugin& example : example_plugins()) {
    const std::filesystem::path file = dir / example.file_name;
    std::error_code ec;
    // Only a plain file is read and replaced: a link stays the user's.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) continue;
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) continue;
    if (text == example.text || !shipped_before(example.file_name, text)) continue;
    if (auto written = write_file_atomic(file, example.text); !written) {
      spdlog::warn("could not update example plugin {}: {}", example.file_name, written.error().message);
    } else {
      spdlog::info("example plugin {} brought up to this version's", example.file_name);
    }
  }
  // Not written, the files are only read again at the next start.
  if (auto written = write_file_atomic(stamp_file, stamp); !written) {
    spdlog::debug("could not write {}: {}", stamp_file.string(), written.error().message);
  }
}

void write_example_plugins(const std::filesystem::path& dir) {
  for (const ExamplePlugin& example : example_plugins()) {
    std::ofstream out(dir / example.file_name, std::ios::binary | std::ios::trunc);
    out.write(example.text.data(), static_cast<std::streamsize>(example.text.size()));
    out.close();
    if (!out) spdlog::warn("could not write example plugin {}: cannot write the file", example.file_name);
  }
}

}  // namespace quarnel::service
