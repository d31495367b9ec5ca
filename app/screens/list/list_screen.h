// ListScreen: the URL list screen. The user types, pastes or imports a list
// of addresses; every change of the text is parsed again and counted, and
// the crawl button starts a list-mode crawl of exactly the valid addresses
// with the desktop's default configuration, then shows the crawl screen.
// Reading a file and starting the crawl run as UI tasks; their answers are
// dropped when the screen is gone.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/screens/list/url_list_text.h"
#include "app/screens/screen_context.h"

class QLabel;

namespace quarnel::app::ui {
class ScreenHeader;
}

namespace quarnel::app::screens {

class ListScreen : public QWidget {
 public:
  explicit ListScreen(ScreenContext context, QWidget* parent = nullptr);

  // The platform's open prompt by default; tests answer it themselves.
  using FileChooser =
      std::function<std::optional<std::string>(QWidget* parent, const QString& prompt)>;
  void set_file_chooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  void import_file();
  void clear();
  // Asks first while a crawl is in progress (ScreenContext::before_replacing_crawl).
  void start_list_crawl();
  void render();

  const std::optional<std::string>& error() const { return error_; }
  bool busy() const { return busy_; }
  QPlainTextEdit* input() const { return input_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restyle();
  void start_list_crawl(const ParsedUrlList& parsed);
  // The list the screen stands for: what the file reader loaded while the
  // text is still the one it put there (the typed-text rule would cut a URL
  // at a comma or semicolon and drop "HTTP://"), else the text parsed.
  ParsedUrlList current_list() const;

  ScreenContext context_;
  FileChooser chooser_;
  std::optional<std::string> error_;
  // The text an import put in the area and the URLs the file reader read.
  std::optional<std::pair<QString, ParsedUrlList>> imported_;
  bool busy_ = false;
  ui::ScreenHeader* header_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  QPushButton* start_ = nullptr;
  QLabel* valid_ = nullptr;
  QLabel* ignored_ = nullptr;
  QLabel* error_line_ = nullptr;
};

}  // namespace quarnel::app::screens
