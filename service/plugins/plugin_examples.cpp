// The three example plug-ins a new data directory receives, compiled into
// the program from service/plugins/plugin_examples/.
#include <spdlog/spdlog.h>

#include <fstream>

#include "service/plugins/plugin_examples.h"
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

void write_example_plugins(const std::filesystem::path& dir) {
  for (const ExamplePlugin& example : example_plugins()) {
    std::ofstream out(dir / example.file_name, std::ios::binary | std::ios::trunc);
    out.write(example.text.data(), static_cast<std::streamsize>(example.text.size()));
    out.close();
    if (!out) spdlog::warn("could not write example plugin {}: cannot write the file", example.file_name);
  }
}

}  // namespace quarnel::service
