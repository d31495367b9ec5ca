/*
 * Holds the editable form of a crawl configuration: it makes one input per field plus the inputs
 * of three custom lists, shows them on pages built when first asked for, and reads them back into
 * a configuration. The inputs outlive the pages. They are born in a hidden holder, move into a
 * page when it is built, and must be moved back before that page is deleted, or the typed values
 * go with it. The field inputs are matched to the field table by index alone. A language change
 * rebuilds the pages, and a change in the stored configuration is merged into whatever the user
 * has not edited.
 */
#include "app/screens/config/config_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/screens/number_text.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/ui/element_id.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// The position in each of these lists is the meaning: the add methods turn a row into an index and
// lists() turns it back, with index 1 standing for regex, not-contains and action. Reordering the
// keys would change what the form reads without any error.
constexpr std::array<std::string_view, 2> kSearchModes = {"config.custom.search.mode.text",
                                                          "config.custom.search.mode.regex"};
constexpr std::array<std::string_view, 2> kSearchRules = {"config.custom.search.contains",
                                                          "config.custom.search.not_contains"};
constexpr std::array<std::string_view, 3> kExtractorKinds = {"config.custom.extract.kind.css_path",
                                                             "config.custom.extract.kind.xpath",
                                                             "config.custom.extract.kind.regex"};
constexpr std::array<std::string_view, 2> kScriptKinds = {"config.custom.script.kind.extraction",
                                                          "config.custom.script.kind.action"};

std::uint64_t locale_now() { return locale_generation().value_or(0); }

QComboBox* choice_box(const QString& id, std::span<const std::string_view> keys, std::size_t current, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(id);
  for (std::string_view key : keys) box->addItem(ui::tr_key(key));
  // An index past the end falls on the last choice: 5 with three keys selects 2.
  box->setCurrentIndex(static_cast<int>(std::min(current, keys.size() - 1)));
  return box;
}

// Only the item texts change, so the selected index, which is what values() and lists() read,
// stays as the user left it.
void retranslate(QComboBox* box, std::span<const std::string_view> keys) {
  for (std::size_t i = 0; i < keys.size() && static_cast<int>(i) < box->count(); ++i) {
    box->setItemText(static_cast<int>(i), ui::tr_key(keys[i]));
  }
}

QLineEdit* line_input(const QString& id, const QString& text, std::string_view placeholder_key, QWidget* parent) {
  auto* input = new QLineEdit(text, parent);
  input->setObjectName(id);
  if (!placeholder_key.empty()) input->setPlaceholderText(ui::tr_key(placeholder_key));
  return input;
}

// Throws std::bad_variant_access unless the value holds text, so it is called only for the kinds
// edited in a text input.
QString text_of(const ConfigValue& value) { return QString::fromStdString(std::get<std::string>(value)); }

}  // namespace

// The language marks are taken before the controls are built, because the first texts and numbers
// are written in that language. base_ is a copy of its own, against which collect_config() later
// reads the form.
ConfigDialog::ConfigDialog(const core::CrawlConfig& config, QObject* parent)
    : QObject(parent),
      base_(core::clone(config)),
      holder_(std::make_unique<QWidget>()),
      locale_seen_(locale_now()),
      number_locale_(current_locale()) {
  holder_->hide();
  build_controls(config);
}

ConfigDialog::~ConfigDialog() {
  // Controls shown in a page return first, so the holder ends them all; the
  // kept pages go with the form.
  stash_inputs();
  for (QPointer<QWidget>& page : pages_) {
    if (page) page->deleteLater();
  }
}

// The rows fill the list's layout from index 0 and the add button follows them, so rows.size() is
// the place just before the button: with 2 rows the button is at 2, the new row takes 2 and the
// button moves to 3.
void ConfigDialog::add_row_of(QVBoxLayout* list, std::vector<QWidget*>& rows, QWidget* row) {
  if (list == nullptr) {
    row->deleteLater();
    return;
  }
  list->insertWidget(static_cast<int>(rows.size()), row);
  rows.push_back(row);
  number_rows();
}

// Every pass of the field loop pushes exactly one control, so controls_[i] belongs to
// config_fields()[i]. values(), follow_stored(), control() and build_page() all depend on that,
// and several of them cast by the field's kind without a check. A new kind needs the same widget
// type here and there.
void ConfigDialog::build_controls(const core::CrawlConfig& config) {
  const ui::UiPalette palette;
  const std::vector<ConfigValue> values = config_values(config);
  const auto fields = config_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& field = fields[i];
    const QString id = QString::fromUtf8(field.id.data(), static_cast<qsizetype>(field.id.size()));
    QWidget* control = nullptr;
    switch (field.kind) {
      case ConfigFieldKind::toggle:
        control = new ui::ToggleSwitch(id, std::get<bool>(values[i]), palette, holder_.get());
        break;
      case ConfigFieldKind::choice:
        control = choice_box(id, field.choices, std::get<std::size_t>(values[i]), holder_.get());
        control->setMaximumWidth(380);
        break;
      case ConfigFieldKind::lines:
      case ConfigFieldKind::header_lines:
      case ConfigFieldKind::replace_lines:
      case ConfigFieldKind::cookie_lines: {
        auto* edit = new QPlainTextEdit(text_of(values[i]), holder_.get());
        edit->setObjectName(id);
        if (!field.placeholder_key.empty()) edit->setPlaceholderText(ui::tr_key(field.placeholder_key));
        edit->setFixedHeight(78);
        // In the replace_lines input the Tab key types a tab character; in the other multi-line
        // inputs it moves on to the next control.
        edit->setTabChangesFocus(field.kind != ConfigFieldKind::replace_lines);
        control = edit;
        break;
      }
      // The remaining kinds, numbers among them, share a single-line input. Numbers are held as
      // typed text, and nothing is parsed until collect_config().
      default: {
        QLineEdit* input = line_input(id, text_of(values[i]), field.placeholder_key, holder_.get());
        if (field.kind == ConfigFieldKind::secret) input->setEchoMode(QLineEdit::Password);
        const bool number = field.kind == ConfigFieldKind::whole || field.kind == ConfigFieldKind::optional_whole ||
                            field.kind == ConfigFieldKind::decimal || field.kind == ConfigFieldKind::optional_decimal;
        // The width limit also has an effect in build_page(), which gives a control with a limit a
        // cell of its own.
        if (number) input->setMaximumWidth(160);
        control = input;
      }
    }
    controls_.push_back(control);
  }
  const CustomLists lists = custom_lists(config);
  for (const CustomSearchRow& row : lists.searches) add_search(row);
  for (const ExtractorRow& row : lists.extractors) add_extractor(row);
  for (const ScriptRow& row : lists.scripts) add_script(row);
}

// Makes only the inputs, inside the holder; the row around them comes from search_row() when the
// page is built or a row is added. The size before the push is the new entry's position and so the
// number in its names. The same holds for extractors and scripts.
void ConfigDialog::add_search(const CustomSearchRow& row) {
  const std::size_t n = searches_.size();
  SearchControls c;
  c.name = line_input(ui::element_id(QStringLiteral("cfg-search-name"), n), QString::fromStdString(row.name),
                      "config.custom.name_placeholder", holder_.get());
  c.pattern = line_input(ui::element_id(QStringLiteral("cfg-search-pattern"), n), QString::fromStdString(row.pattern),
                         "config.custom.search.pattern_placeholder", holder_.get());
  c.mode = choice_box(ui::element_id(QStringLiteral("cfg-search-mode"), n), kSearchModes, row.regex ? 1 : 0, holder_.get());
  // The indexes run against the flag here: a row that must contain the pattern is choice 0, one
  // that must not is choice 1.
  c.contains = choice_box(ui::element_id(QStringLiteral("cfg-search-rule"), n), kSearchRules, row.contains ? 0 : 1,
                          holder_.get());
  searches_.push_back(c);
}

void ConfigDialog::add_extractor(const ExtractorRow& row) {
  const std::size_t n = extractors_.size();
  ExtractorControls c;
  c.name = line_input(ui::element_id(QStringLiteral("cfg-extract-name"), n), QString::fromStdString(row.name),
                      "config.custom.name_placeholder", holder_.get());
  // The kind is stored as the index itself, so it needs no mapping, only the clamp in
  // choice_box().
  c.kind = choice_box(ui::element_id(QStringLiteral("cfg-extract-kind"), n), kExtractorKinds, row.kind, holder_.get());
  c.expression = line_input(ui::element_id(QStringLiteral("cfg-extract-expression"), n), QString::fromStdString(row.expression),
                            "config.custom.extract.expression_placeholder", holder_.get());
  c.attribute = line_input(ui::element_id(QStringLiteral("cfg-extract-attribute"), n), QString::fromStdString(row.attribute),
                           "config.custom.extract.attribute_placeholder", holder_.get());
  extractors_.push_back(c);
}

void ConfigDialog::add_script(const ScriptRow& row) {
  const std::size_t n = scripts_.size();
  ScriptControls c;
  c.name = line_input(ui::element_id(QStringLiteral("cfg-script-name"), n), QString::fromStdString(row.name),
                      "config.custom.name_placeholder", holder_.get());
  c.kind = choice_box(ui::element_id(QStringLiteral("cfg-script-kind"), n), kScriptKinds, row.action ? 1 : 0, holder_.get());
  c.code = new QPlainTextEdit(QString::fromStdString(row.code), holder_.get());
  c.code->setObjectName(ui::element_id(QStringLiteral("cfg-script-code"), n));
  c.code->setPlaceholderText(ui::tr_key("config.custom.script.code_placeholder"));
  c.code->setFixedHeight(66);
  scripts_.push_back(c);
}

// A Qt parent deletes its children, so every input is taken out of the pages before these are
// deleted. Inputs already in the holder are left alone. Moving an input keeps its content and
// selection but hides it until a page shows it again.
void ConfigDialog::stash_inputs() {
  if (!holder_) return;
  auto keep = [this](QWidget* w) {
    if (w && w->parentWidget() != holder_.get()) w->setParent(holder_.get());
  };
  for (QWidget* c : controls_) keep(c);
  for (const SearchControls& c : searches_) {
    keep(c.name), keep(c.pattern), keep(c.mode), keep(c.contains);
  }
  for (const ExtractorControls& c : extractors_) {
    keep(c.name), keep(c.kind), keep(c.expression), keep(c.attribute);
  }
  for (const ScriptControls& c : scripts_) {
    keep(c.name), keep(c.kind), keep(c.code);
  }
}

// Visits the field inputs in table order, then the searches, extractors and scripts. An input
// added to one of the row structs has to be added here, in stash_inputs(), in drop_custom_page()
// and in the list of those deleted by follow_stored().
void ConfigDialog::for_each_control(const std::function<void(QWidget*)>& apply) const {
  for (QWidget* c : controls_) apply(c);
  for (const SearchControls& c : searches_) {
    apply(c.name), apply(c.pattern), apply(c.mode), apply(c.contains);
  }
  for (const ExtractorControls& c : extractors_) {
    apply(c.name), apply(c.kind), apply(c.expression), apply(c.attribute);
  }
  for (const ScriptControls& c : scripts_) {
    apply(c.name), apply(c.kind), apply(c.code);
  }
}

// Finds the control through the field table, so the inputs of the custom lists are not reachable
// by this; an unknown id gives null.
QWidget* ConfigDialog::control(std::string_view id) const {
  const auto fields = config_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].id == id) return controls_[i];
  }
  return nullptr;
}

// Changes the texts on the living inputs instead of making new ones, which keeps all that was
// typed. The labels and hints belong to the pages and are renewed by building those again.
void ConfigDialog::translate_controls() {
  const auto fields = config_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& field = fields[i];
    // The choices come before the placeholder test, since a choice field without a placeholder
    // would otherwise be skipped and keep its old language.
    if (auto* box = qobject_cast<QComboBox*>(controls_[i])) retranslate(box, field.choices);
    if (field.placeholder_key.empty()) continue;
    if (auto* line = qobject_cast<QLineEdit*>(controls_[i])) line->setPlaceholderText(ui::tr_key(field.placeholder_key));
    if (auto* edit = qobject_cast<QPlainTextEdit*>(controls_[i])) {
      edit->setPlaceholderText(ui::tr_key(field.placeholder_key));
    }
  }
  for (const SearchControls& c : searches_) {
    c.name->setPlaceholderText(ui::tr_key("config.custom.name_placeholder"));
    c.pattern->setPlaceholderText(ui::tr_key("config.custom.search.pattern_placeholder"));
    retranslate(c.mode, kSearchModes);
    retranslate(c.contains, kSearchRules);
  }
  for (const ExtractorControls& c : extractors_) {
    c.name->setPlaceholderText(ui::tr_key("config.custom.name_placeholder"));
    c.expression->setPlaceholderText(ui::tr_key("config.custom.extract.expression_placeholder"));
    c.attribute->setPlaceholderText(ui::tr_key("config.custom.extract.attribute_placeholder"));
    retranslate(c.kind, kExtractorKinds);
  }
  for (const ScriptControls& c : scripts_) {
    c.name->setPlaceholderText(ui::tr_key("config.custom.name_placeholder"));
    c.code->setPlaceholderText(ui::tr_key("config.custom.script.code_placeholder"));
    retranslate(c.kind, kScriptKinds);
  }
}

// A number on screen is text written for number_locale_. After a language change it has to be
// rewritten for the new one, or it would be read by the wrong rules. The old locale is needed for
// every field, so it is replaced only after the loop.
void ConfigDialog::retype_numbers() {
  const std::string locale = current_locale();
  const auto fields = config_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    switch (fields[i].kind) {
      case ConfigFieldKind::whole:
      case ConfigFieldKind::optional_whole:
      case ConfigFieldKind::decimal:
      case ConfigFieldKind::optional_decimal: break;
      default: continue;
    }
    auto* line = qobject_cast<QLineEdit*>(controls_[i]);
    if (line == nullptr) continue;
    const std::string typed = line->text().toStdString();
    const std::string retyped = retype_number(typed, number_locale_, locale);
    // Setting the text moves the cursor and clears the undo history, so an input whose number
    // reads the same in both languages is not touched.
    if (retyped != typed) line->setText(QString::fromStdString(retyped));
  }
  number_locale_ = locale;
}

// Returns one value per field, in table order and in the same variant types that build_controls()
// took, so the result can be compared entry by entry with config_values().
std::vector<ConfigValue> ConfigDialog::values() const {
  std::vector<ConfigValue> out;
  const auto fields = config_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    QWidget* c = controls_[i];
    switch (fields[i].kind) {
      case ConfigFieldKind::toggle: out.emplace_back(static_cast<ui::ToggleSwitch*>(c)->isChecked()); break;
      case ConfigFieldKind::choice:
        // A box with nothing selected reports -1, which is read as choice 0 and not turned into a
        // huge unsigned number.
        out.emplace_back(static_cast<std::size_t>(std::max(0, static_cast<QComboBox*>(c)->currentIndex())));
        break;
      default:
        if (is_multi_line(fields[i].kind)) out.emplace_back(static_cast<QPlainTextEdit*>(c)->toPlainText().toStdString());
        else out.emplace_back(static_cast<QLineEdit*>(c)->text().toStdString());
    }
  }
  return out;
}

// The reverse of the add methods, in row order. Texts are passed on as typed, and blank rows are
// included.
CustomLists ConfigDialog::lists() const {
  CustomLists out;
  for (const SearchControls& c : searches_) {
    // Without a selection, index -1, the mode reads as plain text and the rule as contains, the
    // same as index 0.
    out.searches.push_back({c.name->text().toStdString(), c.pattern->text().toStdString(), c.mode->currentIndex() == 1,
                            c.contains->currentIndex() != 1});
  }
  for (const ExtractorControls& c : extractors_) {
    out.extractors.push_back({c.name->text().toStdString(), static_cast<std::size_t>(std::max(0, c.kind->currentIndex())),
                              c.expression->text().toStdString(), c.attribute->text().toStdString()});
  }
  for (const ScriptControls& c : scripts_) {
    out.scripts.push_back({c.name->text().toStdString(), c.code->toPlainText().toStdString(), c.kind->currentIndex() == 1});
  }
  return out;
}

// A three-way merge of the configuration the form was filled from, the one now stored, and what
// the form shows. A field takes the stored value only if the store changed it and the user did
// not. With 5 before and 8 now, a shown 5 becomes 8, while a shown 6 stays 6.
void ConfigDialog::follow_stored(const core::CrawlConfig& before, const core::CrawlConfig& now) {
  const std::vector<ConfigValue> was = config_values(before);
  const std::vector<ConfigValue> stored = config_values(now);
  const std::vector<ConfigValue> shown = values();
  const auto fields = config_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The first test passes over fields the store left alone, the second those the user has
    // edited.
    if (stored[i] == was[i] || !(shown[i] == was[i])) continue;
    QWidget* c = controls_[i];
    switch (fields[i].kind) {
      case ConfigFieldKind::toggle: static_cast<ui::ToggleSwitch*>(c)->setChecked(std::get<bool>(stored[i])); break;
      case ConfigFieldKind::choice:
        static_cast<QComboBox*>(c)->setCurrentIndex(static_cast<int>(std::get<std::size_t>(stored[i])));
        break;
      default:
        if (is_multi_line(fields[i].kind)) static_cast<QPlainTextEdit*>(c)->setPlainText(text_of(stored[i]));
        else static_cast<QLineEdit*>(c)->setText(text_of(stored[i]));
    }
  }
  // A custom list as the form was built with it takes the stored one; one
  // edited here stays as it is.
  const CustomLists built = custom_lists(before);
  const CustomLists saved = custom_lists(now);
  const CustomLists shown_lists = lists();
  // Each list is compared as a whole: one edited, added or removed row keeps the entire list as
  // shown, and no rows are merged singly.
  const bool searches = saved.searches != built.searches && shown_lists.searches == built.searches;
  const bool extractors = saved.extractors != built.extractors && shown_lists.extractors == built.extractors;
  const bool scripts = saved.scripts != built.scripts && shown_lists.scripts == built.scripts;
  // Rows are rebuilt only where a stored list changed the rows' set; never
  // under a user working on that page: its lists are taken at a later
  // follow, once the focus has left it (they still read as unedited then).
  const QWidget* custom_page = pages_[kCustomListsPage];
  if ((searches || extractors || scripts) && custom_page && custom_page->isVisible() &&
      custom_page->isAncestorOf(QApplication::focusWidget())) {
    // The fields above have already taken their new values, so base_ moves on with them, but its
    // three lists stay at the earlier state because the rows on screen still show it.
    base_ = core::clone(now);
    base_.custom_searches = before.custom_searches;
    base_.custom_extractors = before.custom_extractors;
    base_.custom_scripts = before.custom_scripts;
    return;
  }
  if (searches || extractors || scripts) {
    // The page goes first, and all row inputs return to the holder. The lists that did not change
    // thus survive the page, and only the inputs of the replaced ones are deleted below.
    drop_custom_page();
    const auto gone = [](std::initializer_list<QWidget*> controls) {
      for (QWidget* w : controls) {
        w->hide();
        w->deleteLater();
      }
    };
    if (searches) {
      for (const SearchControls& c : searches_) gone({c.name, c.pattern, c.mode, c.contains});
      // Cleared before the rows are added, because add_search() numbers a row by the current size;
      // the new rows start again at 0.
      searches_.clear();
      for (const CustomSearchRow& row : saved.searches) add_search(row);
    }
    if (extractors) {
      for (const ExtractorControls& c : extractors_) gone({c.name, c.kind, c.expression, c.attribute});
      extractors_.clear();
      for (const ExtractorRow& row : saved.extractors) add_extractor(row);
    }
    if (scripts) {
      for (const ScriptControls& c : scripts_) gone({c.name, c.kind, c.code});
      scripts_.clear();
      for (const ScriptRow& row : saved.scripts) add_script(row);
    }
  }
  // From here on the stored configuration is the base, also when nothing in the form had to
  // change.
  base_ = core::clone(now);
}

// Without a page there is nothing to do, as the inputs are then in the holder. Otherwise they must
// leave the page before its deletion. Clearing custom_ drops the layouts and rows that belonged to
// it, while the entries in searches_, extractors_ and scripts_ stay.
void ConfigDialog::drop_custom_page() {
  QPointer<QWidget>& page = pages_[kCustomListsPage];
  if (!page) return;
  // Its rows' controls go back to the form; the page is built again around
  // the lists at its next showing.
  auto keep = [this](QWidget* w) {
    if (w->parentWidget() != holder_.get()) w->setParent(holder_.get());
  };
  for (const SearchControls& c : searches_) keep(c.name), keep(c.pattern), keep(c.mode), keep(c.contains);
  for (const ExtractorControls& c : extractors_) keep(c.name), keep(c.kind), keep(c.expression), keep(c.attribute);
  for (const ScriptControls& c : scripts_) keep(c.name), keep(c.kind), keep(c.code);
  page->hide();
  page->deleteLater();
  page = nullptr;
  custom_ = {};
}

// The reader gets a copy of base_, so a form that fails to read leaves the dialog unchanged and
// can be corrected and collected again.
core::Result<core::CrawlConfig, ConfigFormError> ConfigDialog::collect_config() const {
  return read_config_form(values(), lists(), core::clone(base_));
}

// Returns the page for an index, building it at its first showing and handing out the same widget
// afterwards. An index too high gives the last page. The palette counts only when a page is built;
// a kept page is returned with the look it has.
QWidget* ConfigDialog::render_page(std::size_t page, const ui::UiPalette& palette) {
  page_ = std::min(page, kConfigPageCount - 1);
  // The generation is compared rather than the language name, and at most one refresh runs per
  // change, however many pages are shown after it.
  if (const std::uint64_t now = locale_now(); now != locale_seen_) {
    locale_seen_ = now;
    translate_controls();
    retype_numbers();
    // The pages' labels are in the old language: they are built again.
    stash_inputs();
    // The inputs are out by now, so only labels, hints and buttons go. Clearing each pointer at
    // once makes the test below build the page again instead of returning one that is waiting for
    // deletion.
    for (QPointer<QWidget>& kept : pages_) {
      if (kept) kept->deleteLater();
      kept = nullptr;
    }
  }
  if (!pages_[page_]) pages_[page_] = build_page(page_, palette);
  // The line is set on every showing, so an error that has been cleared also disappears from a
  // kept page.
  QLabel* line = error_lines_[page_];
  line->setVisible(error_.has_value());
  line->setText(QString::fromStdString(error_.value_or(std::string())));
  return pages_[page_];
}

// Builds the frame of a page and moves the existing inputs into it. The page has no parent here;
// whoever shows it gives it one.
QWidget* ConfigDialog::build_page(std::size_t page, const ui::UiPalette& palette) {
  auto* element = new QWidget;
  element->setObjectName(QStringLiteral("config-page-%1").arg(page));
  QVBoxLayout* column = column_layout(element, palette, 0.75);
  QLabel* line = text_at(QString(), 0.875, palette, element, palette.danger, QFont::Medium);
  line->setObjectName(QStringLiteral("cfg-error"));
  column->addWidget(line);
  error_lines_[page] = line;
  // This page has no rows from the field table, so it branches off before the loop, but after the
  // error line, which render_page() expects on every page.
  if (page == 8) return build_custom_page(element, palette);

  const auto fields = config_fields();
  // A heading opens whenever the group differs from that of the field before it on this page.
  // Fields of one group must therefore stand together in the table: the order a, a, b, a would
  // give three headings, with a shown twice.
  std::string_view group;
  QVBoxLayout* target = column;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& field = fields[i];
    if (field.page != page) continue;
    if (field.group != group) {
      // A field without a group stands on the page itself.
      group = field.group;
      target = column;
      if (!group.empty()) {
        const auto hint = config_group_hint(group);
        SectionHeading heading = section_heading(
            ui::tr_key(group), hint ? std::optional(ui::tr_key(*hint)) : std::nullopt, palette, element);
        column->addWidget(heading.widget);
        target = heading.layout;
      }
    }
    const std::optional<QString> hint =
        field.hint_key.empty() ? std::nullopt : std::optional<QString>(ui::tr_key(field.hint_key));
    QWidget* control = controls_[i];
    if (field.kind == ConfigFieldKind::toggle) {
      target->addWidget(switch_row(ui::tr_key(field.label_key), hint, control, palette, element));
    } else {
      // A narrow control stands at the start of its cell, not in its middle.
      QWidget* cell = control;
      // QWIDGETSIZE_MAX is Qt's default, meaning no limit. The inputs limited to 380 or 160 in
      // build_controls() are narrower and get the wrapper with the stretch behind them.
      if (control->maximumWidth() < QWIDGETSIZE_MAX) {
        cell = new QWidget(element);
        QHBoxLayout* row = row_layout(cell, palette, 0);
        row->addWidget(control);
        row->addStretch(1);
      }
      target->addWidget(ui::setting_row(ui::tr_key(field.label_key), hint, cell, palette, element));
    }
  }
  if (const auto note = config_page_note(page)) {
    column->addWidget(text_at(ui::tr_key(*note), 0.75, palette, element, palette.muted_foreground));
  }
  column->addStretch(1);
  return element;
}

// The button sits in the row it removes, so its own handler leads to the row's deletion. That
// works because drop_row() only schedules the deletion, and the handler can still ask for a new
// rendering. The connection ends with the dialog.
QPushButton* ConfigDialog::remove_button(std::string_view key, std::function<void()> on_remove,
                                         const ui::UiPalette& palette, QWidget* parent) {
  QPushButton* remove = ui::kit_button(QString(), QString(), ui::ButtonStyle::Ghost, palette, parent, "icons/trash.svg");
  remove->setToolTip(ui::tr_key(key));
  QObject::connect(remove, &QPushButton::clicked, this, [this, on_remove = std::move(on_remove)] {
    on_remove();
    if (request_render) request_render();
  });
  return remove;
}

namespace {

// Adding a widget to the layout makes the row its parent, which is how the inputs leave the
// holder. A stretch of 0 leaves a widget at its own width, and the others share the rest by their
// numbers.
QWidget* row_of(QWidget* parent, const ui::UiPalette& palette, std::initializer_list<std::pair<QWidget*, int>> items) {
  auto* row = new QWidget(parent);
  QHBoxLayout* layout = row_layout(row, palette, 0.5);
  for (auto [w, stretch] : items) layout->addWidget(w, stretch);
  return row;
}

// The entry whose first control is `first`, or none once it is gone.
template <class Controls, class Member>
std::optional<std::size_t> index_of(const std::vector<Controls>& list, Member member, const QObject* first) {
  // Only addresses are compared and nothing is read through the pointer, so a control that has
  // already been dropped is simply not found.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].*member == first) return i;
  }
  return std::nullopt;
}

// The row is hidden at once because it lives on until the event loop deletes it, together with the
// inputs inside. The caller must have erased the matching entry, so that no list still points to
// them.
void drop_row(std::vector<QWidget*>& rows, std::size_t i) {
  rows[i]->hide();
  rows[i]->deleteLater();
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

// The entry must already be in searches_. Its inputs move from the holder into the new row, which
// gets its parent when it is put into the list.
QWidget* ConfigDialog::search_row(std::size_t index, const ui::UiPalette& palette) {
  const SearchControls c = searches_[index];
  QPushButton* remove = remove_button(
      "config.custom.search.remove",
      [this, first = c.name] {
        // The button remembers its name input and not its index, since removing a row shifts those
        // after it: once row 0 of three is gone, the former row 2 is row 1. A second click on a
        // removed row finds nothing and stops.
        const auto i = index_of(searches_, &SearchControls::name, first);
        if (!i) return;
        // The row goes with the controls in it.
        searches_.erase(searches_.begin() + static_cast<std::ptrdiff_t>(*i));
        // Entries and rows are kept in the same order, so one index serves both and both must be
        // erased together.
        drop_row(custom_.search_rows, *i);
        number_rows();
      },
      palette, nullptr);
  // The property marks this button for number_rows(), which looks for its presence and not for its
  // text.
  remove->setProperty("cfg-remove", QStringLiteral("cfg-search-remove"));
  return row_of(nullptr, palette, {{c.name, 1}, {c.pattern, 2}, {c.mode, 0}, {c.contains, 0}, {remove, 0}});
}

QWidget* ConfigDialog::extractor_row(std::size_t index, const ui::UiPalette& palette) {
  const ExtractorControls c = extractors_[index];
  QPushButton* remove = remove_button(
      "config.custom.extract.remove",
      [this, first = c.name] {
        const auto i = index_of(extractors_, &ExtractorControls::name, first);
        if (!i) return;
        // The row goes with the controls in it.
        extractors_.erase(extractors_.begin() + static_cast<std::ptrdiff_t>(*i));
        drop_row(custom_.extractor_rows, *i);
        number_rows();
      },
      palette, nullptr);
  remove->setProperty("cfg-remove", QStringLiteral("cfg-extract-remove"));
  return row_of(nullptr, palette, {{c.name, 1}, {c.kind, 0}, {c.expression, 2}, {c.attribute, 1}, {remove, 0}});
}

QWidget* ConfigDialog::script_row(std::size_t index, const ui::UiPalette& palette) {
  const ScriptControls c = scripts_[index];
  QPushButton* remove = remove_button(
      "config.custom.script.remove",
      [this, first = c.name] {
        const auto i = index_of(scripts_, &ScriptControls::name, first);
        if (!i) return;
        // The row goes with the controls in it.
        scripts_.erase(scripts_.begin() + static_cast<std::ptrdiff_t>(*i));
        drop_row(custom_.script_rows, *i);
        number_rows();
      },
      palette, nullptr);
  remove->setProperty("cfg-remove", QStringLiteral("cfg-script-remove"));
  // The code stands under its row, in a block of the two.
  auto* block = new QWidget;
  QVBoxLayout* column = column_layout(block, palette, 0.5);
  column->addWidget(row_of(block, palette, {{c.name, 1}, {c.kind, 0}, {remove, 0}}));
  column->addWidget(c.code);
  return block;
}

// Gives the inputs and remove buttons names that match their present positions, so the numbers
// stay without gaps after a removal. It runs after each added or removed row and once when the
// page is built.
void ConfigDialog::number_rows() {
  auto name = [](QWidget* w, const char* id, std::size_t i) {
    const QString wanted = ui::element_id(QString::fromLatin1(id), i);
    if (w->objectName() != wanted) w->setObjectName(wanted);
  };
  auto remove_of = [](QWidget* row) -> QWidget* {
    // The search goes through all levels below the row, which a script needs, as its button is one
    // level further down inside the block.
    for (auto* button : row->findChildren<QPushButton*>()) {
      if (button->property("cfg-remove").isValid()) return button;
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < searches_.size(); ++i) {
    const SearchControls& c = searches_[i];
    name(c.name, "cfg-search-name", i);
    name(c.pattern, "cfg-search-pattern", i);
    name(c.mode, "cfg-search-mode", i);
    name(c.contains, "cfg-search-rule", i);
    // The bound covers entries that have no row on a page: their inputs are named, and there is no
    // button to name.
    if (i < custom_.search_rows.size()) name(remove_of(custom_.search_rows[i]), "cfg-search-remove", i);
  }
  for (std::size_t i = 0; i < extractors_.size(); ++i) {
    const ExtractorControls& c = extractors_[i];
    name(c.name, "cfg-extract-name", i);
    name(c.kind, "cfg-extract-kind", i);
    name(c.expression, "cfg-extract-expression", i);
    name(c.attribute, "cfg-extract-attribute", i);
    if (i < custom_.extractor_rows.size()) name(remove_of(custom_.extractor_rows[i]), "cfg-extract-remove", i);
  }
  for (std::size_t i = 0; i < scripts_.size(); ++i) {
    const ScriptControls& c = scripts_[i];
    name(c.name, "cfg-script-name", i);
    name(c.kind, "cfg-script-kind", i);
    name(c.code, "cfg-script-code", i);
    if (i < custom_.script_rows.size()) name(remove_of(custom_.script_rows[i]), "cfg-script-remove", i);
  }
}

// Fills the page begun by build_page() with the three lists. The old row records are cleared
// first, since the loops below append to them and the insert position is taken from their size.
QWidget* ConfigDialog::build_custom_page(QWidget* page, const ui::UiPalette& palette) {
  auto* column = static_cast<QVBoxLayout*>(page->layout());
  custom_ = {};
  // A list under its heading, its add button after its rows; an added row
  // goes in before the button.
  auto list_block = [&](std::string_view title, std::string_view help, const QString& add_id, std::string_view add_key,
                        std::function<void()> on_add) {
    SectionHeading heading = section_heading(ui::tr_key(title), ui::tr_key(help), palette, page);
    column->addWidget(heading.widget);
    QPushButton* add = ui::kit_button(add_id, ui::tr_key(add_key), ui::ButtonStyle::Outline, palette, page);
    // The handler runs long after this method has returned, so the actions passed in hold their
    // own copy of the palette; the block itself may use references because it runs only here.
    QObject::connect(add, &QPushButton::clicked, this, [this, on_add = std::move(on_add)] {
      on_add();
      if (request_render) request_render();
    });
    return std::pair{heading.layout, add};
  };
  // Unlike add_row_of(), this does not renumber; the single call at the end of the method does
  // that for all lists.
  auto add_row = [](QVBoxLayout* list, std::vector<QWidget*>& rows, QWidget* row) {
    list->insertWidget(static_cast<int>(rows.size()), row);
    rows.push_back(row);
  };

  auto [searches, add_search_button] = list_block("config.custom.search.title", "config.custom.search.help",
                                                  "cfg-search-add", "config.custom.search.add", [this, palette] {
                                                    // The entry comes first, as the row is built around
                                                    // its inputs: with two searches present, the new one
                                                    // becomes entry 2 and its row is made for index 2.
                                                    add_search({});
                                                    add_row_of(custom_.searches, custom_.search_rows,
                                                               search_row(searches_.size() - 1, palette));
                                                  });
  custom_.searches = searches;
  for (std::size_t i = 0; i < searches_.size(); ++i) add_row(searches, custom_.search_rows, search_row(i, palette));
  // Added after the existing rows, the button closes the list, which is the order add_row_of()
  // relies on.
  searches->addWidget(add_search_button, 0, Qt::AlignLeft);

  auto [extractors, add_extractor_button] = list_block(
      "config.custom.extract.title", "config.custom.extract.help", "cfg-extract-add", "config.custom.extract.add",
      [this, palette] {
        add_extractor({});
        add_row_of(custom_.extractors, custom_.extractor_rows, extractor_row(extractors_.size() - 1, palette));
      });
  custom_.extractors = extractors;
  for (std::size_t i = 0; i < extractors_.size(); ++i) {
    add_row(extractors, custom_.extractor_rows, extractor_row(i, palette));
  }
  extractors->addWidget(add_extractor_button, 0, Qt::AlignLeft);

  auto [scripts, add_script_button] = list_block("config.custom.script.title", "config.custom.script.help",
                                                 "cfg-script-add", "config.custom.script.add", [this, palette] {
                                                   add_script({});
                                                   add_row_of(custom_.scripts, custom_.script_rows,
                                                              script_row(scripts_.size() - 1, palette));
                                                 });
  custom_.scripts = scripts;
  for (std::size_t i = 0; i < scripts_.size(); ++i) add_row(scripts, custom_.script_rows, script_row(i, palette));
  scripts->addWidget(add_script_button, 0, Qt::AlignLeft);
  // The remove buttons were made without a name and get theirs here, once all rows are in place.
  number_rows();
  column->addStretch(1);
  return page;
}

}  // namespace quarnel::app::screens
