/*
 * Turns one URL's findings into display lines and then into widgets. url_finding_lines chooses,
 * labels and translates without touching a widget, and UrlFindingRow paints one such line into
 * labels it already owns. UrlFindingsRows::set_findings joins the two: it stores the accept URL,
 * builds the lines, and asks the pool for the row under each finding's id before giving that row
 * its texts. A click on a row's button goes back through the finding id and the stored URL to the
 * accept callback.
 */
#include "app/screens/crawl/detail/url_findings_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/crawl/detail/finding_detail_text.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/ui/cell_text.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

// A finding passes two gates: its id must begin with the prefix, and the catalogue, if it knows
// the id, must call it a finding. With the prefix "h1.", "h1.missing" passes the first and
// "page_titles.missing" does not; an empty prefix stops nothing. The lines keep the order of the
// findings.
std::vector<UrlFindingLine> url_finding_lines(const std::vector<UrlFindingRef>& findings, std::string_view prefix,
                                              std::uint8_t mode, bool with_accept) {
  std::vector<UrlFindingLine> lines;
  const char* kinds[] = {"crawl.kind.issue", "crawl.kind.warning", "crawl.kind.opportunity"};
  const char* priorities[] = {"crawl.priority.low", "crawl.priority.medium", "crawl.priority.high"};
  for (const UrlFindingRef& finding : findings) {
    if (!finding.id.starts_with(prefix)) continue;
    const FilterEntry* entry = find_filter_entry(finding.id);
    // An id the catalogue does not know gives a null entry and stays, so plugin and unknown
    // findings still get a line.
    if (entry != nullptr && !entry->is_finding) continue;
    UrlFindingLine line;
    line.id = finding.id;
    const bool plugin = finding.id.starts_with("plugin.");
    if (entry != nullptr) {
      line.name = english_text_transform(filter_entry_label(*entry));
      // The value indexes kinds, which has three slots, so a kind of 3 or more reads slot 2
      // instead of running past the end. The priority is held to its table in the same way.
      line.kind = std::min<std::uint8_t>(entry->kind, 2);
      line.kind_text = ui::tr_str("crawl.filter.kind_priority",
                                  {arg("kind", ui::tr_str(kinds[*line.kind])),
                                   arg("priority", ui::tr_str(priorities[std::min<std::uint8_t>(entry->priority, 2)]))});
      line.acceptable = with_accept;
    } else {
      line.name = ui::plugin_key_label(finding.id).value_or(finding.id);
    }
    if (mode == 1) {
      // The plugin test comes first and needs no catalogue entry. An id that is neither a plugin's
      // nor in the catalogue leaves the category unset, and its row hides that label.
      if (plugin) line.category = ui::tr_str("plugins.title");
      else if (entry != nullptr) line.category = english_text_transform(tab_group_header(entry->tab));
    }
    if (finding.detail) line.detail = finding_detail_text(finding.id, *finding.detail);
    lines.push_back(std::move(line));
  }
  return lines;
}

namespace {

void set_sheet(QWidget* widget, const QString& sheet) {
  // Setting a style sheet makes Qt work out the widget's style again even if the text is the same,
  // and rows are shown again on each refresh.
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

// One finding: its kind's dot, its category, its name, its kind and impact,
// its detail and, for one URL, the button that accepts it there.
class UrlFindingRow : public QWidget {
 public:
  UrlFindingRow(const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::rem_px(palette, 0.5));
    dot_ = new QWidget(this);
    dot_->setFixedSize(8, 8);
    layout->addWidget(dot_);
    category_ = new QLabel(this);
    layout->addWidget(category_);
    name_ = new QLabel(this);
    layout->addWidget(name_);
    kind_ = new QLabel(this);
    layout->addWidget(kind_);
    detail_ = new QLabel(this);
    // A finding's name may name an element ("Canonical in <body>"): plain text.
    for (QLabel* label : {category_, name_, kind_, detail_}) label->setTextFormat(Qt::PlainText);
    detail_->setProperty("data", true);
    detail_->setMinimumWidth(0);
    // A long detail (a cut page's sizes) wraps in its room rather than losing its end.
    detail_->setWordWrap(true);
    layout->addWidget(detail_, 1);
    // Takes the detail's room when there is none, so the button stays at the end.
    gap_ = new QWidget(this);
    layout->addWidget(gap_, 1);
    button_ = new QPushButton(this);
    layout->addWidget(button_);
  }

  QPushButton* button() const { return button_; }

  // Rows are reused, so the visibility of each optional part is set on every call. A part that is
  // missing this time keeps its old text but is hidden.
  void show_line(const UrlFindingLine& line, const ui::UiPalette& palette) {
    QFont small = font();
    small.setPixelSize(ui::rem_px(palette, 0.75));
    auto text = [&](QLabel* label, const std::string& value, const QColor& colour, int weight) {
      QFont font = small;
      font.setWeight(static_cast<QFont::Weight>(weight));
      // A label without a font of its own inherits one that may already compare equal. Testing
      // WA_SetFont too makes the first call set the font explicitly, so a later change of the
      // parent's font does not replace this size and weight.
      if (!label->testAttribute(Qt::WA_SetFont) || label->font() != font) label->setFont(font);
      label->setText(ui::qtext(value));
      set_sheet(label, QStringLiteral("color: %1; background: transparent;").arg(ui::css(colour)));
    };
    dot_->setVisible(line.kind.has_value());
    if (line.kind) {
      const QColor colour = *line.kind == 0 ? palette.danger : *line.kind == 1 ? palette.warning : palette.info;
      set_sheet(dot_, QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(colour)));
    }
    category_->setVisible(line.category.has_value());
    if (line.category) text(category_, *line.category + " \u00b7", palette.muted_foreground, QFont::Normal);
    text(name_, line.name, palette.foreground, QFont::Medium);
    kind_->setVisible(line.kind_text.has_value());
    if (line.kind_text) text(kind_, *line.kind_text, palette.muted_foreground, QFont::Normal);
    detail_->setVisible(!line.detail.empty());
    // The opposite of the detail's visibility: both have stretch 1, so exactly one of them takes
    // the spare width.
    gap_->setVisible(line.detail.empty());
    if (!line.detail.empty()) text(detail_, line.detail, palette.muted_foreground, QFont::Normal);
    button_->setVisible(line.acceptable);
    if (line.acceptable) {
      button_->setObjectName(ui::qtext("accept-url-" + line.id));
      button_->setText(ui::tr_key("crawl.accepted.button_url"));
    }
  }

 private:
  QWidget* dot_;
  QLabel* category_;
  QLabel* name_;
  QLabel* kind_;
  QLabel* detail_;
  QWidget* gap_;
  QPushButton* button_;
};

}  // namespace

UrlFindingsRows::UrlFindingsRows(std::string prefix, std::uint8_t mode, AcceptForUrl accept, QWidget* parent)
    : QWidget(parent), prefix_(std::move(prefix)), mode_(mode), accept_(std::move(accept)) {
  setObjectName(QStringLiteral("url-findings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  rows_.attach(column);
}

void UrlFindingsRows::set_findings(const std::vector<UrlFindingRef>& findings,
                                   const std::optional<std::string>& accept_url, const ui::UiPalette& palette) {
  // Stored before the rows are updated, because the click handlers read this member. Without a URL
  // no line is acceptable, so the buttons stay hidden.
  url_ = accept_url;
  static_cast<QVBoxLayout*>(layout())->setSpacing(ui::rem_px(palette, 0.25));
  rows_.begin();
  for (const UrlFindingLine& line : url_finding_lines(findings, prefix_, mode_, accept_url.has_value())) {
    auto* row = rows_.place<UrlFindingRow>(ui::qtext(line.id), [&] {
      auto* made = new UrlFindingRow(palette, this);
      // A copy for the handler: line belongs to the loop's temporary list, which is gone by the
      // time of a click.
      const std::string id = line.id;
      // The URL of the moment of the click: the rows outlive the detail they were made for.
      connect(made->button(), &QPushButton::clicked, this, [this, id] {
        if (accept_ && url_) accept_(id, *url_);
      });
      return made;
    });
    row->show_line(line, palette);
  }
  rows_.end();
}

}  // namespace quarnel::app::screens
