// The yardstick for the program's memory and its end: a bare Qt window of the program's size
// with one label in the figure's font, and nothing of our own. Closing it ends the process.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare Qt window");
    window.resize(162, 274);
    QLabel label("X", &window);
    QFont font("Monospace");
    font.setPixelSize(48);
    label.setFont(font);
    label.move(24, 8);
    window.show();
    return QApplication::exec();
}
