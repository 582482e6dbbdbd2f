// The yardsticks of the program's costs: Qt's stock widgets, and none of our class library.
//
//   bare_window            a window of the program's size with one label in the figure's font:
//                          the program's memory and its end are measured beside it.
//   bare_window --dance    the same window with a spin box under the label, and the dance driven
//                          the plain way: a single-shot QTimer restarted in its handler, whose
//                          handler stops it, shows the next frame and starts it again. The spin
//                          box (20 to 5000, step 10, at 200) sets its delay at once, so a delay
//                          is typed into it as into the program's field. The program's ticks are
//                          measured beside it.
//
// Closing the window ends the process.

#include "Dance.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

// The spin box and the timer, made only for --dance so that the bare window's memory stays the
// yardstick it was. The window owns both.
void Dance(QWidget& Window, QLabel& Label) {
    Label.adjustSize();
    auto* field = new QSpinBox(&Window);
    field->setGeometry(16, 224, 73, 22);
    field->setRange(20, 5000);
    field->setSingleStep(10);
    field->setValue(200);
    auto* timer = new QTimer(&Window);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(field->value());
    // A new delay restarts the wait at once, as the program's does.
    QObject::connect(field, &QSpinBox::valueChanged, timer,
                     [timer](int Delay) { timer->start(Delay); });
    QObject::connect(timer, &QTimer::timeout, &Label, [timer, &Label] {
        timer->stop();
        Label.setText(QString::fromStdString(FrameText(CurrentFrame)).replace('\r', '\n'));
        Label.adjustSize();
        AdvanceFrame();
        timer->start();
    });
    CurrentFrame = 1;
    timer->start();
}

} // namespace

int main(int argc, char** argv) {
    const bool dance = argc == 2 && std::strcmp(argv[1], "--dance") == 0;
    if (argc > 1 && !dance) {
        std::fprintf(stderr, "usage: bare_window [--dance]\n");
        return 2;
    }
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare Qt window");
    window.resize(162, 274);
    QLabel label("X", &window);
    QFont font("Monospace");
    font.setPixelSize(48);
    label.setFont(font);
    label.move(24, 8);
    if (dance) {
        Dance(window, label);
    }
    window.show();
    return QApplication::exec();
}
