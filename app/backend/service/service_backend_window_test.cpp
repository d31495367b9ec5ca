// The window on the service backend: it opens on a real data directory and
// says in its About dialog which backend answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/window/actions.h"
#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/main_window.h"

namespace quarnel::app {
namespace {

TEST(ServiceBackendWindow, TheAboutDialogNamesTheServiceBackend) {
  register_translations();
  set_current_locale("en");
  quarnel::testing::TempDir dir;
  auto backend = testing::open_backend(dir / "data");
  {
    MainWindow window(backend, std::string());
    window.resize(1480, 920);
    window.dispatch(Action::ShowAbout);
    QApplication::processEvents();
    const auto* label = window.findChild<QLabel*>(QStringLiteral("about-backend"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Data backend: service"));
  }
  backend->shutdown();
}

}  // namespace
}  // namespace quarnel::app
