/*
 * Turns the screen's directory_tree into a column of indented folder rows, or into an empty state
 * when the tree has no nodes. The constructor builds both widgets once; update_from picks which
 * one shows, finds the scale of the bars and starts add_rows, which walks the tree depth first and
 * refreshes one row per visible folder. A click edits expanded_tabs on the screen and emits
 * changed, so rows open or close at the next update_from, not in the handler.
 */
#include "app/screens/crawl/right/folders_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/screens/crawl/activatable_row.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/right/share_bar.h"
#include "app/screens/crawl/tone.h"
#include "app/screens/screen_widgets.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

// One folder: its icon, its name, its share of the largest top-level folder
// and its count.
class FolderRow : public ActivatableRow {
 public:
  FolderRow(int depth, const ui::UiPalette& palette, QWidget* parent) : ActivatableRow(palette, parent) {
    set_row_look(this, false);
    setFixedHeight(24);
    auto* line = new QHBoxLayout(this);
    // The indent is set here and not in show_folder, so a row serves one depth for life: depth 0
    // starts at 8 pixels, depth 2 at 8 + 32 = 40.
    line->setContentsMargins(8 + 16 * depth, 0, ui::rem_px(palette, 0.5), 0);
    line->setSpacing(ui::rem_px(palette, 0.25));
    image_ = new QLabel(this);
    line->addWidget(image_);
    name_ = label_of(QString(), 0.875, palette.foreground, palette, this);
    name_->setProperty("data", true);
    shrink_with_ellipsis(name_);
    line->addWidget(name_, 1);
    bar_ = new ShareBar(50, this);
    line->addWidget(bar_);
    count_ = label_of(QString(), 0.75, palette.muted_foreground, palette, this);
    count_->setFixedWidth(44);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(count_);
  }

  void show_folder(const DirectoryNode& node, bool open, double share, const ui::UiPalette& palette) {
    set_palette(palette);
    // A folder without children gets the dot whether or not it counts as open.
    const char* icon = node.children.empty() ? "icons/dot.svg" : open ? "icons/folder-open.svg" : "icons/folder.svg";
    // The key joins icon and look, so the pixmap is drawn again when the folder opens or closes or
    // the look changes, and an update that changes neither skips it.
    const QString key = QString::fromLatin1(icon) + look_key(palette);
    if (key != icon_) {
      icon_ = key;
      image_->setPixmap(ui::icon_pixmap(icon, ui::rem_px(palette, 0.875), palette.muted_foreground));
    }
    elide_to_width(name_, ui::qtext(node.name));
    set_tone(name_, palette.foreground, palette);
    bar_->set(share, ui::with_alpha_times(palette.primary, 0.7), palette.muted);
    count_->setText(ui::qtext(ui::format_count(node.pages)));
    set_tone(count_, palette.muted_foreground, palette);
  }

 private:
  QLabel* image_;
  QLabel* name_;
  ShareBar* bar_;
  QLabel* count_;
  QString icon_;
};

}  // namespace

FoldersView::FoldersView(CrawlScreen* screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  const ui::UiPalette palette = ui_palette();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  none_ = new EmptyPanel(this);
  column->addWidget(none_);
  structure_ = new QWidget(this);
  structure_->setObjectName(QStringLiteral("structure"));
  auto* rows = new QVBoxLayout(structure_);
  rows->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
  rows->setSpacing(0);
  rows->addStretch(1);
  rows_.attach(rows);
  column->addWidget(structure_);
}

void FoldersView::update_from(const ui::UiPalette& palette) {
  const std::vector<DirectoryNode>& tree = screen_->directory_tree;
  none_->setVisible(tree.empty());
  structure_->setVisible(!tree.empty());
  // Returning before begin leaves the pooled rows as they were; they are out of sight with
  // structure_.
  if (tree.empty()) {
    none_->set(QStringLiteral("icons/folder-tree.svg"), ui::tr_key("crawl.structure.none.title"),
               ui::tr_key("crawl.structure.none.body"), palette);
    return;
  }
  std::uint64_t max = 0;
  for (const DirectoryNode& node : tree) max = std::max(max, node.pages);
  // Keeps the shares from dividing by 0. With top-level folders of 200 and 50 pages the scale is
  // 200, so their bars stand at 1.0 and 0.25.
  if (max == 0) max = 1;
  rows_.begin();
  for (const DirectoryNode& node : tree) add_rows(node, 0, "/" + node.name, max, palette);
  rows_.end();
}

void FoldersView::add_rows(const DirectoryNode& node, int depth, const std::string& path, std::uint64_t max,
                           const ui::UiPalette& palette) {
  const bool open = depth == 0 || screen_->expanded_tabs.contains(path);
  CrawlScreen* target = screen_;
  // Keyed by the path: a path is always at one depth, so the indent the row
  // is made with stays right.
  auto* row = rows_.place<FolderRow>(ui::qtext("ss-" + path), [&] {
    auto* made = new FolderRow(depth, palette, structure_);
    made->setObjectName(ui::qtext("ss-" + path));
    // The row outlives this pass, so the handler holds its own copy of the path and not the node,
    // which goes when the screen's tree is replaced.
    made->on_activate = [target, path] {
      if (target->expanded_tabs.contains(path)) target->expanded_tabs.erase(path);
      else target->expanded_tabs.insert(path);
      Q_EMIT target->changed();
    };
    return made;
  });
  row->show_folder(node, open, static_cast<double>(node.pages) / static_cast<double>(max), palette);
  // A closed folder ends the walk here, so nothing below it is placed. The paths of open folders
  // inside it stay in expanded_tabs, and opening it again brings them back open.
  if (!open) return;
  for (const DirectoryNode& child : node.children) add_rows(child, depth + 1, path + child.name, max, palette);
}

}  // namespace quarnel::app::screens
