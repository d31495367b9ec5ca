/*
 * Sets the OpenType features of the shared list on a font, or on a widget's own font, from Qt 6.7
 * on, and hands fonts back unchanged before that.
 */
#include "app/ui/tabular_figures.h"

#include <QtGlobal>
#include <optional>

#include "app/ui/number_format.h"

namespace quarnel::app::ui {

QFont tabular_figures(QFont font) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  for (const FontFeature& feature : *tabular_number_features()) {
    // Packs the tag's first letter highest: "tnum" becomes 0x746E756D. The quint8 casts keep a
    // negative char from spreading its sign bits.
    const quint32 value = (quint32(quint8(feature.tag[0])) << 24) | (quint32(quint8(feature.tag[1])) << 16) |
                          (quint32(quint8(feature.tag[2])) << 8) | quint32(quint8(feature.tag[3]));
    if (const std::optional<QFont::Tag> tag = QFont::Tag::fromValue(value)) font.setFeature(*tag, feature.value);
  }
#endif
  return font;
}

void use_tabular_figures(QWidget* widget) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  widget->setFont(tabular_figures(widget->font()));
#else
  // Setting the font unchanged would only stop it following its parent's.
  (void)widget;
#endif
}

}  // namespace quarnel::app::ui
