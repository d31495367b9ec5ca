// The rows of a URL's findings in the detail panel: a kind dot, an optional
// category, the name, the kind and impact, the detail text and the button
// that accepts the finding for this URL. The lines are plain values; the
// rows are built from them.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/url_detail_records.h"
#include "app/ui/row_pool.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

struct UrlFindingLine {
  std::string id;
  std::optional<std::uint8_t> kind;  // catalogue findings only: the dot and the kind text
  std::optional<std::string> category;
  std::string name;
  std::optional<std::string> kind_text;
  std::string detail;
  bool acceptable = false;
};

// Findings whose id begins with `prefix`; `mode` 1 names each one's category.
std::vector<UrlFindingLine> url_finding_lines(const std::vector<UrlFindingRef>& findings, std::string_view prefix,
                                              std::uint8_t mode, bool with_accept);

// Accept for this URL: the finding id and the URL.
using AcceptForUrl = std::function<void(const std::string& finding_id, const std::string& url)>;

// The rows of a URL's findings, one per finding id, made when the id first
// shows and given their texts again in place.
class UrlFindingsRows : public QWidget {
 public:
  // `prefix` and `mode` as url_finding_lines takes them; `accept` answers
  // the rows' buttons (with accept_url only).
  UrlFindingsRows(std::string prefix, std::uint8_t mode, AcceptForUrl accept, QWidget* parent = nullptr);
  void set_findings(const std::vector<UrlFindingRef>& findings, const std::optional<std::string>& accept_url,
                    const ui::UiPalette& palette);

 private:
  std::string prefix_;
  std::uint8_t mode_;
  AcceptForUrl accept_;
  std::optional<std::string> url_;
  ui::RowPool rows_;
};

}  // namespace quarnel::app::screens
