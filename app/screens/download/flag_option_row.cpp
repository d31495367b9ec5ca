#include "app/screens/download/flag_option_row.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/ui_text.h"

namespace quarnel::app::download {

OptionDescriptor option_descriptor(std::string_view name, std::string_view id) {
  const std::string base = "download.opt." + std::string(id);
  return OptionDescriptor{name, base + ".label", base + ".tip", base + ".hint"};
}

QWidget* build_flag_option_row(const OptionDescriptor& option, bool value, std::function<void(bool)> set,
                               const ui::UiPalette& palette, QWidget* parent) {
  auto* tip = new QWidget(parent);
  tip->setObjectName(QStringLiteral("tip-") + ui::qtext(option.name));
  tip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  tip->setToolTip(ui::tr_key(option.tip_key));
  auto* column = new QVBoxLayout(tip);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.125));
  auto* box = new QCheckBox(ui::tr_key(option.label_key), tip);
  box->setObjectName(ui::qtext(option.name));
  box->setChecked(value);
  QObject::connect(box, &QCheckBox::toggled, box, [set](bool on) { if (set) set(on); });
  column->addWidget(box);
  auto* hint = new QLabel(ui::tr_key(option.hint_key), tip);
  hint->setWordWrap(true);
  QFont font = hint->font();
  font.setPixelSize(ui::rem_px(palette, 0.75));
  hint->setFont(font);
  hint->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(palette.muted_foreground)));
  column->addWidget(hint);
  return tip;
}

std::vector<std::string> changed_option_keys(const core::json::Object& current, const core::json::Object& defaults) {
  std::vector<std::string> changed;
  for (const core::json::Member& member : current) {
    const core::json::Value* standard = defaults.find(member.key);
    if (standard == nullptr || !(*standard == member.value)) changed.push_back(member.key);
  }
  return changed;
}

}  // namespace quarnel::app::download
