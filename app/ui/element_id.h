// Element ids: a widget's objectName is its name, or its name and an index
// as "name-index", so tests and the screenshot staging find it by id.
#pragma once

#include <QString>

namespace quarnel::app::ui {

inline QString element_id(const QString& name, qulonglong index) {
  return name + QLatin1Char('-') + QString::number(index);
}

}  // namespace quarnel::app::ui
