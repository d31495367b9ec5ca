// The findings panel of the right panel: the open crawl's findings grouped
// by kind, narrowed by type and impact, each with its impact, its share of
// the internal URLs and its URL count; the accepted findings with a way to
// restore each; a card for the finding clicked last with its accept button;
// and the AI-fix package export. It keeps nothing of its own but its widgets:
// made once, they are set from the screen's fields in place (a row per
// finding, made when the finding first shows), and a click changes one of
// those fields or hands over.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "app/screens/crawl/choice_menus.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/row_pool.h"
#include "app/ui/ui_palette.h"

class QLabel;
class QPushButton;

namespace quarnel::app::screens {

// A finding's name in two parts, with the card's description and fix.
struct FindingTexts {
  std::string tab;
  std::string filter;
  std::string description;
  std::string fix;
};
FindingTexts finding_list_texts(const IssueRow& row);
FindingTexts finding_card_texts(const IssueRow& row);

// The internal URLs as the divisor of shares; 1 when there are none.
double share_divisor(const FilterCounts& counts);
// "<0.1%" for a share above 0 and below 0.1, else one decimal with "." and "%", capped at 100.
std::string share_text(std::uint64_t url_count, double divisor);
// The second line of an accepted row: the scope, the URLs set aside and the note.
std::string accepted_meta_text(const store::AcceptedFinding& accepted);

// The list below the accepted block: a section heading before each run of
// one kind (counting every passing row of that kind), then the row.
struct FindingsLine {
  bool heading = false;
  std::uint8_t kind = 0;
  std::uint64_t count = 0;  // headings: passing rows of the kind
  std::size_t row = 0;      // rows: index into the issues
  friend bool operator==(const FindingsLine&, const FindingsLine&) = default;
};
std::vector<FindingsLine> findings_lines(const std::vector<IssueRow>& issues, std::uint8_t type_filter,
                                         std::uint8_t impact_filter);

std::string kind_label(std::uint8_t kind);
std::string impact_label(std::uint8_t priority);
// The two filter menus: all types then each kind with the Summary's count
// of it; any impact then high, medium and low.
std::vector<CodedChoice> type_filter_choices(const CrawlScreen& screen);
std::vector<CodedChoice> impact_filter_choices();

// Whether the data area shows the URLs of finding `id`: its filter in the
// URL grid, its side view (link opportunities, a bot-hits filter).
bool finding_on_show(const CrawlScreen& screen, const std::string& id);

class EmptyPanel;

class FindingsPanel : public QWidget {
 public:
  FindingsPanel(CrawlScreen* screen, QWidget* parent = nullptr);
  void update_from(const ui::UiPalette& palette);

 private:
  void update_toolbar(const ui::UiPalette& palette);
  void update_accepted(const ui::UiPalette& palette);
  void update_rows(const ui::UiPalette& palette);
  void update_card(const ui::UiPalette& palette);

  CrawlScreen* screen_;
  QString look_;
  EmptyPanel* none_ = nullptr;
  QWidget* main_ = nullptr;
  QPushButton* ai_ = nullptr;
  QPushButton* type_ = nullptr;
  QPushButton* impact_ = nullptr;
  QWidget* priority_heading_ = nullptr;
  QLabel* priority_label_ = nullptr;
  QLabel* urls_label_ = nullptr;
  QWidget* accepted_ = nullptr;
  QWidget* accepted_toggle_ = nullptr;
  QLabel* accepted_chevron_ = nullptr;
  QLabel* accepted_text_ = nullptr;
  ui::RowPool accepted_rows_;
  EmptyPanel* filtered_ = nullptr;
  QWidget* lines_ = nullptr;
  ui::RowPool line_rows_;
  QWidget* card_ = nullptr;
  QLabel* card_name_ = nullptr;
  QLabel* card_description_ = nullptr;
  QLabel* card_fix_ = nullptr;
  QPushButton* accept_ = nullptr;
  std::string card_id_;
};

}  // namespace quarnel::app::screens
