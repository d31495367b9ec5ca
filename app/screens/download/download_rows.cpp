// The rows of the download form: one per option with the control its kind
// calls for, the "No limit" switch of the depth, and the warning and notice
// callouts inserted after the options they concern.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/i18n/translate.h"
#include "app/screens/download/download_screen.h"
#include "app/screens/download/flag_option_row.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/ui/choice_button.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// Shortens the conversion of the catalogue's std::string texts to the QString that Qt's setters
// take.
QString q(const std::string& text) { return QString::fromStdString(text); }

// The labelled frame of every row but the switches.
QWidget* option_field(const DownloadOption& option, QWidget* control, const ui::UiPalette& palette) {
  // The field starts without a parent and gets one when the caller adds it to a layout. Adding the
  // control likewise moves it here from wherever it was, which is how a long-lived input leaves
  // the hidden holder.
  auto* field = new QWidget;
  QVBoxLayout* column = column_layout(field, palette, 0.375);
  column->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
  auto* heading = new QWidget(field);
  // The element id and the tooltip go on the heading, not on the whole field, so hovering over the
  // input does not show the tip.
  heading->setObjectName(q(option.element_id()));
  heading->setToolTip(q(option.tip()));
  QVBoxLayout* texts = column_layout(heading, palette, 0.125);
  texts->addWidget(text_at(q(option.label()), 0.875, palette, heading));
  texts->addWidget(text_at(q(option.hint()), 0.75, palette, heading, palette.muted_foreground));
  column->addWidget(heading);
  // A null control gives a row with heading only. Inputs given a fixed width, such as 120 for
  // whole numbers, have a maximum below QWIDGETSIZE_MAX and take the left-aligned branch;
  // composite rows have no maximum and fill the width.
  if (control) {
    // A narrow input stands at the start of the row.
    if (control->maximumWidth() < QWIDGETSIZE_MAX) column->addWidget(control, 0, Qt::AlignLeft);
    else column->addWidget(control);
  }
  return field;
}

// Builds a tinted box with an icon and the translated text of key. The key also becomes part of
// the object name, so two callouts with different keys can be told apart.
QWidget* callout(bool warning, std::string_view key, const ui::UiPalette& palette) {
  const QColor colour = warning ? palette.warning : palette.muted_foreground;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("callout-") + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  // A plain QWidget paints a style sheet background only with this attribute set.
  box->setAttribute(Qt::WA_StyledBackground);
  // The selector names this one box so the border does not spread to its child labels. Dots in the
  // name must be escaped, since a style sheet reads "." as the start of a class:
  // "callout-download.warn.robots_off" is written with a backslash before each dot. QString(...)
  // makes a copy because replace changes the string in place.
  box->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                         .arg(QString(box->objectName()).replace('.', QStringLiteral("\\.")),
                              ui::css(ui::with_alpha_times(colour, 0.08)), ui::css(ui::with_alpha_times(colour, 0.4)))
                         .arg(ui::rem_px(palette, 0.375)));
  QHBoxLayout* row = row_layout(box, palette, 0.5);
  const int pad = ui::rem_px(palette, 0.5);
  row->setContentsMargins(pad, pad, pad, pad);
  row->addWidget(icon_label(warning ? "icons/triangle-alert.svg" : "icons/info.svg", 1, colour, palette, box), 0,
                 Qt::AlignTop);
  row->addWidget(text_at(ui::tr_key(key), 0.75, palette, box), 1);
  return box;
}

}  // namespace

// Builds the row for one option and returns the pointers that update_option_row needs later. Unit
// and file-style buttons start without text or choices here; update_option_row fills them, so a
// new row has to be updated once before it is seen.
DownloadScreen::OptionRowView DownloadScreen::option_row(const DownloadOption& option, const ui::UiPalette& palette) {
  using K = DownloadOptionKind;
  // Empty for an option without a text input. The branches that dereference it rely on their
  // options having one; the switch and choice branches do not touch it.
  const std::optional<DownloadInput> input = download_input_of(option.id);
  OptionRowView view;
  view.option = &option;
  switch (option.kind) {
    case K::toggle:
    case K::inverted_toggle:
      // The row's builder is given options_ and a callback that renders the form again; the switch
      // is then found by the option's element id, which must therefore be the switch's object
      // name.
      view.row = download::build_flag_option_row(option, options_, [this] { render_form(); }, palette);
      view.toggle = view.row->findChild<ui::ToggleSwitch*>(q(option.element_id()));
      return view;
    case K::lines: {
      // The cast is unchecked: the constructor makes a QPlainTextEdit only for inputs that
      // is_multi_line accepts, so an option of kind lines must be one of those.
      auto* edit = static_cast<QPlainTextEdit*>(input_widget(*input));
      edit->setFixedHeight(option.id == "urls" ? 78 : 66);
      view.row = option_field(option, edit, palette);
      return view;
    }
    case K::whole:
    case K::decimal: {
      QWidget* line = input_widget(*input);
      line->setFixedWidth(120);
      view.row = option_field(option, line, palette);
      return view;
    }
    case K::size:
    case K::rate: {
      auto* row = new QWidget;
      QHBoxLayout* items = row_layout(row, palette, 0.5);
      QWidget* line = input_widget(*input);
      line->setFixedWidth(96);
      items->addWidget(line);
      // Picks the member that holds this option's unit index. Any id other than limit_rate and
      // quota falls to max_file_size_unit_, so a further size option would share that unit until
      // it gets a case here and in update_option_row.
      std::size_t* unit = option.id == "limit_rate" ? &limit_rate_unit_
                          : option.id == "quota"    ? &quota_unit_
                                                    : &max_file_size_unit_;
      // The callback stores the index through the member pointer, which is valid as long as the
      // screen is. The form is then rendered, since the same typed number now stands for another
      // amount: 5 with "KB" is 5120 bytes, with "MB" 5242880.
      view.choice = ui::choice_button_by_value(q(option.element_id()), QString(), {},
                                               [this, unit](std::size_t i) {
                                                 *unit = i;
                                                 render_form();
                                               },
                                               row);
      items->addWidget(view.choice);
      items->addStretch(1);
      view.row = option_field(option, row, palette);
      return view;
    }
    case K::choice: {
      auto* box = new QWidget;
      QVBoxLayout* column = column_layout(box, palette, 0.25);
      view.choice = ui::choice_button_by_value(q(option.element_id()), QString(), {},
                                               [this](std::size_t i) {
                                                 // The menu index is cast straight to the enum, so
                                                 // RestrictFileNames must follow the order of
                                                 // kFileStyles. The cap at 6 keeps the value within
                                                 // the seven styles.
                                                 options_.restrict_file_names =
                                                     static_cast<mirror::RestrictFileNames>(std::min<std::size_t>(i, 6));
                                                 render_form();
                                               },
                                               box);
      column->addWidget(view.choice, 0, Qt::AlignLeft);
      view.hint = text_at(QString(), 0.75, palette, box, palette.muted_foreground);
      column->addWidget(view.hint);
      view.row = option_field(option, box, palette);
      return view;
    }
    case K::folder:
    case K::file: {
      auto* row = new QWidget;
      QHBoxLayout* items = row_layout(row, palette, 0.5);
      items->addWidget(input_widget(*input), 1);
      const bool folder = option.kind == K::folder;
      QPushButton* browse = ui::kit_button(folder ? QStringLiteral("browse-dir") : QStringLiteral("browse-cookies"),
                                           ui::tr_key(folder ? "download.screen.browse" : "download.screen.choose"),
                                           ui::ButtonStyle::Outline, palette, row);
      // Copied out of the optional so that the click handler holds its own value after this
      // function has returned.
      const DownloadInput target = *input;
      connect(browse, &QPushButton::clicked, this, [this, target, folder] { browse_for_path(target, folder); });
      items->addWidget(browse);
      view.row = option_field(option, row, palette);
      return view;
    }
    // Covers list, text and password: a single line that takes the full row. Lifting both width
    // limits makes option_field choose the stretching branch.
    default: {
      QWidget* line = input_widget(*input);
      line->setMinimumWidth(0);
      line->setMaximumWidth(QWIDGETSIZE_MAX);
      view.row = option_field(option, line, palette);
      return view;
    }
  }
}

// Brings one row in line with the screen's state. It runs on each render for rows that are already
// built, so it changes existing widgets and creates none.
void DownloadScreen::update_option_row(const OptionRowView& view) {
  using K = DownloadOptionKind;
  const DownloadOption& option = *view.option;
  if (view.toggle != nullptr) {
    const bool inverted = option.kind == K::inverted_toggle;
    const bool* field = download::flag_field(options_, std::string(option.id));
    // An inverted switch shows the opposite of its field: no_cookies false gives "on", true gives
    // "off". A field that cannot be found shows as off.
    const bool on = field != nullptr && (*field != inverted);
    // Touches the switch only on a difference, so one the user has just moved is left as it is.
    if (view.toggle->isChecked() != on) view.toggle->setChecked(on);
  }
  // While "No limit" is on the depth input is disabled, but its text stays and is usable again
  // when the switch goes off.
  if (option.id == "level") input_widget(DownloadInput::level)->setEnabled(!no_depth_limit_);
  if (option.kind == K::size || option.kind == K::rate) {
    const std::size_t unit = option.id == "limit_rate" ? limit_rate_unit_
                             : option.id == "quota"    ? quota_unit_
                                                       : max_file_size_unit_;
    std::vector<QString> choices;
    if (option.kind == K::rate) for (const UnitEntry& u : kRateUnits) choices.push_back(QString::fromUtf8(u.text.data()));
    else for (const UnitEntry& u : kSizeUnits) choices.push_back(QString::fromUtf8(u.text.data()));
    // at() throws if the index does not fit the list. Rates have two units and sizes three, so
    // limit_rate_unit_ may only be 0 or 1.
    ui::set_choice_by_value(view.choice, choices.at(unit), choices);
  }
  if (option.kind == K::choice) {
    // Capped like the menu callback, so the index is valid both for labels and for kFileStyles,
    // which have the same seven entries in the same order.
    const std::size_t current = std::min<std::size_t>(static_cast<std::size_t>(options_.restrict_file_names), 6);
    std::vector<QString> labels;
    for (std::string_view style : kFileStyles) {
      labels.push_back(ui::tr_key("download.file_style." + std::string(style) + ".label"));
    }
    ui::set_choice_by_value(view.choice, labels[current], labels);
    view.hint->setText(ui::tr_key("download.file_style." + std::string(kFileStyles[current]) + ".hint"));
  }
}

// Fills a group's card once, when render_form first finds the group open. The built flag prevents
// a second set of rows; only build_form, which replaces all the cards, clears it.
void DownloadScreen::build_group_rows(std::size_t group, const ui::UiPalette& palette) {
  GroupView& view = groups_[group];
  view.built = true;
  QVBoxLayout* rows = view.card->rows();
  // Warning boxes are recorded with their kind because render_form decides after each change which
  // of them are visible.
  auto add_warning = [&](DownloadWarning kind) {
    QWidget* box = callout(true, "download.warn." + std::string(warning_id(kind)), palette);
    view.warnings.emplace_back(kind, box);
    rows->addWidget(box);
  };
  for (const DownloadOption& option : download_options()) {
    // Filtering the whole catalogue keeps its order within the group; options with kNoGroup never
    // match, as their rows stand at the top of the form.
    if (option.group != group) continue;
    OptionRowView row = option_row(option, palette);
    rows->addWidget(row.row);
    view.options.push_back(row);
    if (option.id == "level") {
      auto* control = new ui::ToggleSwitch(QStringLiteral("depth-unlimited-switch"), no_depth_limit_, palette);
      // The depth switch has no field in options_: it sets no_depth_limit_, which form() passes on
      // separately. Rendering then disables the level input and recomputes the warnings.
      control->on_change = [this](bool on) {
        no_depth_limit_ = on;
        render_form();
      };
      QWidget* line = switch_row(ui::tr_key("download.screen.no_limit"), ui::tr_key("download.screen.no_limit_hint"),
                                 control, palette, nullptr);
      line->setObjectName(QStringLiteral("depth-unlimited"));
      line->setToolTip(ui::tr_key("download.screen.no_limit_tip"));
      rows->addWidget(line);
      view.no_depth_limit = control;
    } else if (option.id == "exclude_domains") {
      add_warning(DownloadWarning::very_large);
    } else if (option.id == "concurrency") {
      add_warning(DownloadWarning::hammering);
    } else if (option.id == "robots") {
      add_warning(DownloadWarning::robots_off);
    } else if (option.id == "http_password") {
      // Not recorded in view.warnings, so this notice stays visible whenever the group is open.
      rows->addWidget(callout(false, "download.warn.credentials", palette));
    } else if (option.id == "no_check_certificate") {
      add_warning(DownloadWarning::insecure_tls);
    } else if (option.id == "use_renderer") {
      // Both boxes are built and their pointers kept; render_form shows at most one, depending on
      // the browser status.
      view.chromium_ready = callout(false, "download.warn.chromium_ready", palette);
      view.chromium_missing = callout(true, "download.warn.chromium_missing", palette);
      rows->addWidget(view.chromium_ready);
      rows->addWidget(view.chromium_missing);
    }
  }
}

}  // namespace quarnel::app::screens
