#include "app/screens/crawl/detail/url_findings_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/crawl/filter_menu.h"
#include "app/ui/cell_text.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

std::vector<UrlFindingLine> url_finding_lines(const std::vector<UrlFindingRef>& findings, std::string_view prefix,
                                              std::uint8_t mode, bool with_accept) {
  std::vector<UrlFindingLine> lines;
  const char* kinds[] = {"crawl.kind.issue", "crawl.kind.warning", "crawl.kind.opportunity"};
  const char* priorities[] = {"crawl.priority.low", "crawl.priority.medium", "crawl.priority.high"};
  for (const UrlFindingRef& finding : findings) {
    if (!finding.id.starts_with(prefix)) continue;
    const FilterEntry* entry = find_filter_entry(finding.id);
    if (entry != nullptr && !entry->is_finding) continue;
    UrlFindingLine line;
    line.id = finding.id;
    const bool plugin = finding.id.starts_with("plugin.");
    if (entry != nullptr) {
      line.name = english_text_transform(filter_entry_label(*entry));
      line.kind = std::min<std::uint8_t>(entry->kind, 2);
      line.kind_text = ui::tr_str("crawl.filter.kind_priority",
                                  {arg("kind", ui::tr_str(kinds[*line.kind])),
                                   arg("priority", ui::tr_str(priorities[std::min<std::uint8_t>(entry->priority, 2)]))});
      line.acceptable = with_accept;
    } else {
      line.name = ui::plugin_key_label(finding.id).value_or(finding.id);
    }
    if (mode == 1) {
      if (plugin) line.category = ui::tr_str("plugins.title");
      else if (entry != nullptr) line.category = english_text_transform(tab_group_header(entry->tab));
    }
    line.detail = finding.detail.value_or(std::string());
    lines.push_back(std::move(line));
  }
  return lines;
}

QWidget* url_findings_rows(const std::vector<UrlFindingRef>& findings, std::string_view prefix, std::uint8_t mode,
                           const std::optional<std::string>& accept_url, const AcceptForUrl& accept,
                           const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("url-findings"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.25));
  QFont small = box->font();
  small.setPixelSize(ui::rem_px(palette, 0.75));
  auto text = [&](const std::string& value, const QColor& colour, QWidget* owner, int weight = QFont::Normal) {
    auto* label = new QLabel(ui::qtext(value), owner);
    QFont font = small;
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::css(colour)));
    return label;
  };
  for (const UrlFindingLine& line : url_finding_lines(findings, prefix, mode, accept_url.has_value())) {
    auto* row = new QWidget(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::rem_px(palette, 0.5));
    if (line.kind) {
      auto* dot = new QWidget(row);
      dot->setFixedSize(8, 8);
      const QColor colour = *line.kind == 0 ? palette.danger : *line.kind == 1 ? palette.warning : palette.info;
      dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(colour)));
      layout->addWidget(dot);
    }
    if (line.category) layout->addWidget(text(*line.category + " \u00b7", palette.muted_foreground, row));
    layout->addWidget(text(line.name, palette.foreground, row, QFont::Medium));
    if (line.kind_text) layout->addWidget(text(*line.kind_text, palette.muted_foreground, row));
    if (!line.detail.empty()) {
      QLabel* detail = text(line.detail, palette.muted_foreground, row);
      detail->setProperty("data", true);
      detail->setMinimumWidth(0);
      layout->addWidget(detail, 1);
    } else {
      layout->addStretch(1);
    }
    if (line.acceptable) {
      auto* button = new QPushButton(ui::tr_key("crawl.accepted.button_url"), row);
      button->setObjectName(ui::qtext("accept-url-" + line.id));
      const std::string id = line.id;
      const std::string url = *accept_url;
      QObject::connect(button, &QPushButton::clicked, button, [accept, id, url] {
        if (accept) accept(id, url);
      });
      layout->addWidget(button);
    }
    column->addWidget(row);
  }
  return box;
}

}  // namespace quarnel::app::screens
