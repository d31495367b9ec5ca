#include <gtest/gtest.h>

#include <QString>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/i18n/table_source.h"

namespace quarnel::app {
namespace {

// Texts that send the user to an option, a section or a menu entry must
// name it as the locale labels it, or the user looks for a control that
// does not exist. Case may differ: a label starts a sentence in one place
// and sits mid-sentence in another.
struct Mention {
  const char* label_key;
  std::vector<const char*> text_keys;  // a count text by its base: all its forms
};

const std::vector<Mention>& mentions() {
  static const std::vector<Mention> table = {
      {"config.spider.store_html.label",
       {"ai_pages.cards.without_html", "crawl.source.none.body", "crawl.source.rendered_none.body"}},
      {"config.section.spider", {"crawl.source.none.body", "crawl.source.rendered_none.body"}},
      {"settings.section.defaults",
       {"crawl.source.none.body", "crawl.source.rendered_none.body", "crawl.table.needs_rendering.body"}},
      {"config.section.rendering", {"crawl.source.rendered_none.body", "crawl.table.needs_rendering.body"}},
      {"config.rendering.mode.label", {"crawl.table.needs_rendering.body"}},
      {"config.rendering.mode.javascript", {"crawl.table.needs_rendering.body"}},
      {"menu.file.title", {"app.profile.load.empty"}},
      {"menu.file.save_profile", {"app.profile.load.empty"}},
      {"crawl.tab_group.server", {"crawl.logs.bots.hint"}},
      {"tab.logs", {"crawl.logs.bots.hint"}},
  };
  return table;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

QString folded(const std::string& text) { return QString::fromStdString(text).toCaseFolded(); }

TEST(OptionMentions, EveryTextThatNamesAnOptionUsesItsLabelInTheSameLocale) {
  for (const char* locale : {"en", "de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "pt-PT", "tr"}) {
    SCOPED_TRACE(locale);
    const std::string file = std::string(QUARNEL_LOCALES_DIR) + "/" + locale + ".toml";
    const auto texts = read_locale_source(read_file(file), file);
    ASSERT_TRUE(texts) << texts.error();
    for (const Mention& mention : mentions()) {
      const auto label = texts->find(mention.label_key);
      ASSERT_NE(label, texts->end()) << mention.label_key;
      for (const char* key : mention.text_keys) {
        // The text itself, or every form of a count text.
        std::vector<std::string> forms;
        for (const auto& [own_key, text] : *texts) {
          if (own_key == key || (own_key.rfind(std::string(key) + ".", 0) == 0 &&
                                 own_key.find('.', std::string_view(key).size() + 1) == std::string::npos)) {
            forms.push_back(own_key);
          }
        }
        ASSERT_FALSE(forms.empty()) << key;
        for (const std::string& form : forms) {
          EXPECT_TRUE(folded(texts->at(form)).contains(folded(label->second)))
              << form << " does not name \"" << label->second << "\" (" << mention.label_key << "): "
              << texts->at(form);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarnel::app
