// The comparison of a taken picture with its golden one that the golden
// tests share: a share of pixels may differ by more than a channel
// tolerance, since anti-aliased edges move by a shade between font builds.
#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quarnel::app::golden {

struct Difference {
  bool same_size = false;
  double share = 1;  // of pixels whose channels differ by more than the tolerance
};

// Anti-aliased edges may move by a shade between font rasteriser builds.
constexpr int kChannelTolerance = 24;
constexpr double kPixelShare = 0.002;

// `moving`: parts left out, such as a running job's figures.
inline Difference compare(const QImage& a, const QImage& b, const std::vector<QRect>& moving = {}) {
  Difference d;
  if (a.size() != b.size()) return d;
  d.same_size = true;
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  std::uint64_t off = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width(); ++i) {
      if (std::any_of(moving.begin(), moving.end(), [&](const QRect& r) { return r.contains(i, row); })) continue;
      int worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(p[4 * i + c]) - int(q[4 * i + c])));
      off += worst > kChannelTolerance;
    }
  }
  d.share = double(off) / (double(x.width()) * x.height());
  return d;
}

}  // namespace quarnel::app::golden
