/*
 * Lays out a title above a subtitle on the left and an optional action widget on the right, then
 * colours them from one style sheet on the header. The constructor builds the labels empty and
 * calls restyle; set_texts fills them and can be called again without touching the colours. The
 * sheet finds its targets by object name, so the names set in the constructor and those in restyle
 * have to match.
 */
#include "app/ui/screen_header.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

ScreenHeader::ScreenHeader(const UiPalette& palette, QWidget* trailing, QWidget* parent,
                           HeaderFill fill)
    : QWidget(parent), fill_(fill) {
  setObjectName(QStringLiteral("screen-header"));
  // A subclass of QWidget does not paint a style sheet's background or border by itself; this
  // attribute turns that on.
  setAttribute(Qt::WA_StyledBackground);
  setMinimumHeight(64);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(rem_px(palette, 1.25), rem_px(palette, 0.75), rem_px(palette, 1.25),
                          rem_px(palette, 0.75));
  row->setSpacing(rem_px(palette, 1));
  auto* drag = new QWidget(this);
  drag->setObjectName(QStringLiteral("hdr-drag"));
  auto* texts = new QVBoxLayout(drag);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  title_ = sized_label(QString(), 1.125, palette, drag);
  title_->setObjectName(QStringLiteral("hdr-title"));
  QFont font = title_->font();
  font.setWeight(QFont::DemiBold);
  title_->setFont(font);
  texts->addWidget(title_);
  subtitle_ = sized_label(QString(), 0.875, palette, drag);
  subtitle_->setObjectName(QStringLiteral("hdr-drag-sub"));
  subtitle_->setWordWrap(true);
  // A long title is cut by the layout rather than widening the header; a
  // long subtitle (German, say) wraps beside the actions instead.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Ignored width lets the label shrink below its text; the height then has to follow from the
  // width, or wrapped lines would be cut.
  wrapping.setHeightForWidth(true);
  subtitle_->setSizePolicy(wrapping);
  texts->addWidget(subtitle_);
  row->addWidget(drag, 1);
  if (trailing != nullptr) row->addWidget(trailing, 0, Qt::AlignVCenter);
  restyle(palette);
}

void ScreenHeader::set_texts(const QString& title, const QString& subtitle) {
  title_->setText(title);
  subtitle_->setText(subtitle);
}

void ScreenHeader::restyle(const UiPalette& palette) {
  // With HeaderFill::none the rule has no background part and only the border line is drawn.
  const QString background = fill_ == HeaderFill::secondary
                                 ? QStringLiteral("background: %1; ").arg(css(palette.secondary))
                                 : QString();
  setStyleSheet(QStringLiteral("#screen-header { %1border-bottom: 1px solid %2; } "
                               "#hdr-title { color: %3; } #hdr-drag-sub { color: %4; }")
                    .arg(background, css(palette.border), css(palette.foreground),
                         css(palette.muted_foreground)));
}

ScreenHeader* header_drag_cell(const QString& title, const QString& subtitle, QWidget* trailing,
                               const UiPalette& palette, QWidget* parent, HeaderFill fill) {
  auto* header = new ScreenHeader(palette, trailing, parent, fill);
  header->set_texts(title, subtitle);
  return header;
}

}  // namespace quarnel::app::ui
