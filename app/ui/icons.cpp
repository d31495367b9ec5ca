#include "app/ui/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QHash>
#include <QIconEngine>
#include <cmath>
#include <memory>
#include <mutex>

namespace quarnel::app::ui {

namespace {

// The resource's files are the names "icons/NAME.svg" under ":/".
QString resource_path(std::string_view path) {
  return QStringLiteral(":/") + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

QPixmap draw_icon(std::string_view path, int side, const QColor& colour);

}  // namespace

std::optional<QByteArray> icon_svg(std::string_view path) {
  if (!path.starts_with("icons/") || !path.ends_with(".svg")) return std::nullopt;
  QFile file(resource_path(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

QPixmap svg_pixmap(std::string_view svg, int side) {
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return {};
  // Drawn at the screen's density so the strokes stay sharp on HiDPI.
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  const int device_side = static_cast<int>(std::ceil(side * ratio));
  QPixmap pixmap(device_side, device_side);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

QPixmap icon_pixmap(std::string_view path, int side, const QColor& colour) {
  // Screens rebuild their rows often; each icon is drawn once per size and colour.
  static std::mutex mutex;
  static QHash<QString, QPixmap> drawn;
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  const QString key = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())) + QLatin1Char('|') +
                      QString::number(side) + QLatin1Char('|') + QString::number(colour.rgba()) + QLatin1Char('|') +
                      QString::number(ratio);
  {
    std::lock_guard lock(mutex);
    if (const auto it = drawn.constFind(key); it != drawn.constEnd()) return *it;
  }
  QPixmap pixmap = draw_icon(path, side, colour);
  std::lock_guard lock(mutex);
  drawn.insert(key, pixmap);
  return pixmap;
}

namespace {

QPixmap draw_icon(std::string_view path, int side, const QColor& colour) {
  std::optional<QByteArray> svg = icon_svg(path);
  if (!svg) return {};
  svg->replace("currentColor", colour.name(QColor::HexRgb).toUtf8());
  if (colour.alpha() < 255) {
    svg->replace("<svg", "<svg opacity=\"" + QByteArray::number(colour.alphaF(), 'f', 3) + "\"");
  }
  return svg_pixmap(std::string_view(svg->constData(), static_cast<std::size_t>(svg->size())), side);
}

}  // namespace

namespace {

// The icon's pixmaps at the three sizes a QIcon offers, drawn the first time
// it is painted, measured or asked for a pixmap. A window builds many icons
// that are never shown (menus not opened, hidden buttons, the icons of a
// first render replaced once the theme is known); those are never drawn. The
// drawn QIcon answers every question, so what is shown is what an icon with
// the three pixmaps added at once shows.
class DrawnOnUseEngine : public QIconEngine {
 public:
  DrawnOnUseEngine(std::string path, QColor colour) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    state_->colour = colour;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // QIcon::actualSize scales by the application's ratio above 1; the
    // pixmap of that size is the engine's own answer at any ratio.
    if (qGuiApp == nullptr || qGuiApp->devicePixelRatio() <= 1.0) return drawn().actualSize(size, mode, state);
    return drawn().pixmap(size, 1.0, mode, state).size();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return drawn().pixmap(size, 1.0, mode, state);
  }
  // The three pixmaps share one ratio, so the size alone picks among them.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
    return drawn().pixmap(size, 1.0, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return drawn().availableSizes(mode, state);
  }
  QString key() const override { return QStringLiteral("quarnel-svg"); }
  bool isNull() override { return false; }
  QIconEngine* clone() const override { return new DrawnOnUseEngine(*this); }

 private:
  struct State {
    std::string path;
    QColor colour;
    std::once_flag once;
    QIcon icon;
  };

  const QIcon& drawn() {
    std::call_once(state_->once, [&s = *state_] {
      for (int side : {16, 24, 32}) {
        const QPixmap p = icon_pixmap(s.path, side, s.colour);
        if (!p.isNull()) s.icon.addPixmap(p);
      }
    });
    return state_->icon;
  }

  std::shared_ptr<State> state_;  // shared by clones: drawn once for all copies
};

}  // namespace

QIcon icon(std::string_view path, const QColor& colour) {
  if (!path.starts_with("icons/") || !path.ends_with(".svg") || !QFile::exists(resource_path(path))) return {};
  return QIcon(new DrawnOnUseEngine(std::string(path), colour));
}

std::string icon_set_licence() {
  QFile file(QStringLiteral(":/icons/LICENSE"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

}  // namespace quarnel::app::ui
