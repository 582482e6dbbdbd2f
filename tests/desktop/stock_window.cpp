// A window made of Qt's stock widgets and nothing of ours: one label, one spin box and a timer
// that changes the label's text. The window-state tests drive it beside the program, the same way
// in the same run, as the measure of what the window manager does with a window that keeps out
// of its way.
//   stock_window TITLE

#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    QWidget window;
    window.setWindowTitle(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("Stock window"));
    window.resize(200, 160);
    QLabel label(QStringLiteral("0"), &window);
    label.setGeometry(16, 8, 160, 60);
    QSpinBox field(&window);
    field.setRange(20, 5000);
    field.setGeometry(16, 100, 80, 24);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&label, &ticks] { label.setNum(++ticks); });
    timer.start(200);
    window.show();
    return QApplication::exec();
}
