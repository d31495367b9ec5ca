// The desktop start-up benchmark's peer: a bare Qt Widgets window of the
// program's screenshot size that quits once it has painted its first frame.
#include <QApplication>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    if (!painted_) {
      painted_ = true;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  BareWindow window;
  window.setAttribute(Qt::WA_StyledBackground);
  window.resize(1480, 920);
  window.show();
  return QApplication::exec();
}
