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
#include <vector>

namespace quarnel::app::ui {

namespace {

// The resource's files are the names "icons/NAME.svg" under ":/".
QString resource_path(std::string_view path) {
  return QStringLiteral(":/") + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

qreal screen_ratio() { return qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0; }

QPixmap render_svg(QSvgRenderer& renderer, int side) {
  // Drawn at the screen's density so the strokes stay sharp on HiDPI.
  const qreal ratio = screen_ratio();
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

// The named icon at each side in `sides`, in the asked colour (null pixmaps
// for a name the set lacks). Screens rebuild their rows often: each icon is
// drawn once per size and colour, its SVG parsed once for the sizes asked
// together.
std::vector<QPixmap> icon_pixmaps(std::string_view path, std::initializer_list<int> sides, const QColor& colour) {
  static std::mutex mutex;
  static QHash<QString, QPixmap> drawn;
  const QString base = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())) + QLatin1Char('|') +
                       QString::number(colour.rgba()) + QLatin1Char('|') + QString::number(screen_ratio()) +
                       QLatin1Char('|');
  std::vector<QPixmap> out(sides.size());
  std::vector<std::size_t> missing;
  {
    std::lock_guard lock(mutex);
    std::size_t i = 0;
    for (int side : sides) {
      if (const auto it = drawn.constFind(base + QString::number(side)); it != drawn.constEnd()) out[i] = *it;
      else missing.push_back(i);
      ++i;
    }
  }
  if (missing.empty()) return out;
  std::optional<QByteArray> svg = icon_svg(path);
  if (svg) {
    svg->replace("currentColor", colour.name(QColor::HexRgb).toUtf8());
    if (colour.alpha() < 255) {
      svg->replace("<svg", "<svg opacity=\"" + QByteArray::number(colour.alphaF(), 'f', 3) + "\"");
    }
    QSvgRenderer renderer(*svg);
    if (renderer.isValid()) {
      for (std::size_t i : missing) out[i] = render_svg(renderer, *(sides.begin() + i));
    }
  }
  std::lock_guard lock(mutex);
  for (std::size_t i : missing) drawn.insert(base + QString::number(*(sides.begin() + i)), out[i]);
  return out;
}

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
  return render_svg(renderer, side);
}

QPixmap icon_pixmap(std::string_view path, int side, const QColor& colour) {
  return icon_pixmaps(path, {side}, colour).front();
}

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
      for (const QPixmap& p : icon_pixmaps(s.path, {16, 24, 32}, s.colour)) {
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
