// FoldersView: the right panel's Folders section, the crawled URLs counted
// by folder as a tree whose top-level folders are always open and whose
// deeper folders open and close on a click (their paths live in the screen's
// expanded_tabs). Rows are made when a folder first shows and kept.
#pragma once

#include <QWidget>

#include "app/screens/crawl/crawl_screen.h"
#include "app/ui/row_pool.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

class EmptyPanel;

class FoldersView : public QWidget {
 public:
  FoldersView(CrawlScreen* screen, QWidget* parent = nullptr);
  void update_from(const ui::UiPalette& palette);

 private:
  void add_rows(const DirectoryNode& node, int depth, const std::string& path, std::uint64_t max,
                const ui::UiPalette& palette);

  CrawlScreen* screen_;
  EmptyPanel* none_ = nullptr;
  QWidget* structure_ = nullptr;
  ui::RowPool rows_;
};

}  // namespace quarnel::app::screens
