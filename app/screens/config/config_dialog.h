// ConfigDialog: the crawl configuration form. It keeps one control per
// field of the configuration (and one row of controls per custom search,
// extractor and page script) for as long as it lives, and shows one of its
// twelve pages at a time in whatever view holds it; the settings screen's
// crawl-defaults section is that view. Each page is built the first time
// it is shown and kept (built again only in another language, whose decimal
// mark the decimal fields then take, typed text included); adding or
// removing a custom row changes that row alone. Reading the controls back
// gives the configuration or the first error, which the form then shows on
// every page until the next read.
//
// A view that drops a shown page must first call stash_inputs(): the
// controls live on in the form, the page around them does not.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/config/config_fields.h"
#include "app/ui/ui_palette.h"
#include "core/config/crawl_config.h"
#include "core/result.h"

class QComboBox;
class QLabel;
class QVBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quarnel::app::screens {

class ConfigDialog : public QObject {
 public:
  explicit ConfigDialog(const core::CrawlConfig& config, QObject* parent = nullptr);
  ~ConfigDialog() override;

  // Makes min(page, 11) current and gives its kept widget, with the error
  // line shown while one is set; placeholders are renewed first when the
  // language changed. The caller parents the page.
  QWidget* render_page(std::size_t page, const ui::UiPalette& palette);
  std::size_t current_page() const { return page_; }

  // The error names the page of its field.
  core::Result<core::CrawlConfig, ConfigFormError> collect_config() const;
  void set_error(std::optional<std::string> error) { error_ = std::move(error); }
  const std::optional<std::string>& error() const { return error_; }

  void stash_inputs();
  // The stored configuration went from `before` to `now` (another window or
  // program saved it): each field the user has not changed here takes the
  // stored value, a field typed here keeps what was typed, and what the
  // form does not show comes from `now`. A custom list the user has not
  // changed here takes the stored one; one changed here stays as it is.
  void follow_stored(const core::CrawlConfig& before, const core::CrawlConfig& now);
  // Applies `apply` to every control the form keeps.
  void for_each_control(const std::function<void(QWidget*)>& apply) const;
  // Asked after a list row was added or removed.
  std::function<void()> request_render;

  // The control of a field id, for the screen's tests and staging.
  QWidget* control(std::string_view id) const;

 private:
  struct SearchControls {
    QLineEdit* name;
    QLineEdit* pattern;
    QComboBox* mode;
    QComboBox* contains;
  };
  struct ExtractorControls {
    QLineEdit* name;
    QComboBox* kind;
    QLineEdit* expression;
    QLineEdit* attribute;
  };
  struct ScriptControls {
    QLineEdit* name;
    QComboBox* kind;
    QPlainTextEdit* code;
  };

  // The custom page's three lists and the row of each entry.
  struct CustomPage {
    QVBoxLayout* searches = nullptr;
    QVBoxLayout* extractors = nullptr;
    QVBoxLayout* scripts = nullptr;
    std::vector<QWidget*> search_rows, extractor_rows, script_rows;
  };

  void build_controls(const core::CrawlConfig& config);
  QWidget* build_page(std::size_t page, const ui::UiPalette& palette);
  QWidget* search_row(std::size_t index, const ui::UiPalette& palette);
  QWidget* extractor_row(std::size_t index, const ui::UiPalette& palette);
  QWidget* script_row(std::size_t index, const ui::UiPalette& palette);
  // Ids follow each row's place, which a removal above it moves.
  void number_rows();
  // An added entry's row, after the rows of its list.
  void add_row_of(QVBoxLayout* list, std::vector<QWidget*>& rows, QWidget* row);
  QPushButton* remove_button(std::string_view key, std::function<void()> on_remove, const ui::UiPalette& palette,
                             QWidget* parent);
  void add_search(const CustomSearchRow& row);
  void add_extractor(const ExtractorRow& row);
  void add_script(const ScriptRow& row);
  void translate_controls();
  // The number fields' texts in the current language's marks.
  void retype_numbers();
  std::vector<ConfigValue> values() const;
  CustomLists lists() const;
  QWidget* build_custom_page(QWidget* page, const ui::UiPalette& palette);
  // The custom page, once built, goes (its rows' controls kept).
  void drop_custom_page();

  core::CrawlConfig base_;
  std::unique_ptr<QWidget> holder_;
  std::vector<QWidget*> controls_;  // one per field, in table order
  std::vector<SearchControls> searches_;
  std::vector<ExtractorControls> extractors_;
  std::vector<ScriptControls> scripts_;
  std::size_t page_ = 0;
  std::array<QPointer<QWidget>, kConfigPageCount> pages_{};
  std::array<QLabel*, kConfigPageCount> error_lines_{};
  CustomPage custom_;
  std::optional<std::string> error_;
  std::uint64_t locale_seen_ = 0;
  std::string number_locale_;  // the language the number fields were typed in
};

}  // namespace quarnel::app::screens
