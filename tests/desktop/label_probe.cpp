// The label's picture as the X server holds it, beside a stock QLabel's, for the desktop test that
// judges every frame of the dance by it:
//   label_probe ARTEFACTS light|dark
// Our label on a form and a stock QLabel in a window of its own, side by side on the screen, step
// through the dance's frames together; after each step both windows' pixels are read back from
// the X server (not drawn again by Qt, which would hide pixels a partial repaint left stale) and
// the two labels' must be the same, pixel for pixel. The steps: every pair of consecutive frames,
// in three font sizes and places (as the window's resizes give them), the figure faded (paused)
// and back (resumed), in the light palette or in a dark one. The device pixel ratio is
// the screen's (QT_SCALE_FACTOR). It prints one line per step compared and ends with 0 when all
// are alike; on the first difference it saves both pictures in ARTEFACTS and ends with 1.

#include "Color.h"
#include "ControlImpl.h"
#include "Dance.h"
#include "Form.h"
#include "Label.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Counts the paint events a widget gets.
class PaintCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

class Probe {
public:
    explicit Probe(std::string Artefacts) : artefacts_(std::move(Artefacts)) {
        label_->SetBounds(24, 8, 32, 60);
        label_->Font().SetName("Fixedsys");
        label_->Font().SetSize(36);
        label_->SetCaption("X");
        form_->SetSize(420, 560);
        form_->Show();
        ours().installEventFilter(&oursPainted_);
        stock_.installEventFilter(&stockPainted_);
        stock_.setTextFormat(Qt::PlainText);
        stock_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        stock_.setMargin(0);
        stock_.setIndent(0);
        stock_.setAutoFillBackground(true);
        stockWindow_.setWindowTitle("stock label");
        stockWindow_.resize(420, 560);
        stockWindow_.move(ours().window()->frameGeometry().right() + 40, 0);
        Follow();
        stockWindow_.show();
        if (!QTest::qWaitForWindowExposed(ours().window()) ||
            !QTest::qWaitForWindowExposed(&stockWindow_)) {
            std::fprintf(stderr, "label_probe: the windows were not shown within 5 s\n");
            std::exit(2);
        }
        Settle();
    }

    // Shows each frame in turn, first to last and on to the first again: every pair that follows
    // one another in the dance.
    void Dance(const std::string& Look) {
        for (int frame = 1; frame <= FrameCount + 1; ++frame) {
            const int shown = (frame - 1) % FrameCount + 1;
            label_->SetCaption(FrameText(shown));
            Compare(Look + ", frame " + std::to_string(shown));
        }
    }

    // As the window's resize gives it: the figure in another place and font size.
    void Resize(int Left, int Top, int Size) {
        label_->SetBounds(Left, Top, label_->Width(), label_->Height());
        label_->Font().SetSize(Size);
        Compare("resized to " + std::to_string(Size) + " pt");
    }

    void Fade(TColor Color, const std::string& Look) {
        label_->Font().SetColor(Color);
        Compare(Look);
    }

    int compared = 0;

private:
    QWidget& ours() const { return *WidgetOf(*label_); }

    // The stock label shows what ours shows, in its font and colours, at its size and place.
    void Follow() {
        auto& label = static_cast<QLabel&>(ours());
        stock_.setFont(label.font());
        stock_.setPalette(label.palette());
        stock_.setGeometry(QRect(label.mapTo(label.window(), QPoint(0, 0)), label.size()));
        stock_.setText(label.text());
    }

    // Until both labels have been painted since the last step (or a second has passed, which the
    // comparison then shows), and what they painted has been handed to the X server.
    void Settle() {
        QElapsedTimer clock;
        clock.start();
        while ((oursPainted_.count == 0 || stockPainted_.count == 0) && clock.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QCoreApplication::processEvents();
        oursPainted_.count = stockPainted_.count = 0;
    }

    // The label's pixels in its window, as the X server holds them.
    static QImage Held(QWidget& Label) {
        QWidget& window = *Label.window();
        const QPixmap shot = window.screen()->grabWindow(window.winId());
        const qreal ratio = shot.devicePixelRatio();
        const QRect place(Label.mapTo(&window, QPoint(0, 0)) * ratio, Label.size() * ratio);
        return shot.toImage().convertToFormat(QImage::Format_RGB32).copy(place);
    }

    void Compare(const std::string& Step) {
        Follow();
        Settle();
        const QImage ourPicture = Held(ours());
        const QImage stockPicture = Held(stock_);
        ++compared;
        if (ourPicture.isNull() || ourPicture != stockPicture) {
            int differ = 0;
            if (ourPicture.size() == stockPicture.size()) {
                for (int y = 0; y < ourPicture.height(); ++y) {
                    for (int x = 0; x < ourPicture.width(); ++x) {
                        differ += ourPicture.pixel(x, y) != stockPicture.pixel(x, y);
                    }
                }
            }
            const std::string name = artefacts_ + "/step" + std::to_string(compared);
            ourPicture.save(QString::fromStdString(name + "-ours.png"));
            stockPicture.save(QString::fromStdString(name + "-stock.png"));
            std::printf("DIFFER %s: %d pixels of %dx%d against %dx%d (%s-*.png)\n", Step.c_str(),
                        differ, ourPicture.width(), ourPicture.height(), stockPicture.width(),
                        stockPicture.height(), name.c_str());
            std::exit(1);
        }
        std::printf("same %s (%dx%d)\n", Step.c_str(), ourPicture.width(), ourPicture.height());
    }

    std::string artefacts_;
    std::unique_ptr<TForm> form_ = std::make_unique<TForm>(nullptr, "TForm", "");
    TLabel* label_ = TComponent::Create<TLabel>(*form_);
    QWidget stockWindow_;
    QLabel stock_{&stockWindow_};
    PaintCount oursPainted_;
    PaintCount stockPainted_;
};

QPalette Dark() {
    QPalette dark(QColor(0x31, 0x36, 0x3B));
    dark.setColor(QPalette::WindowText, QColor(0xFC, 0xFC, 0xFC));
    dark.setColor(QPalette::Text, QColor(0xFC, 0xFC, 0xFC));
    dark.setColor(QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC));
    dark.setColor(QPalette::Base, QColor(0x1B, 0x1E, 0x20));
    return dark;
}

} // namespace

int main(int argc, char** argv) {
    const std::string palette = argc == 3 ? argv[2] : "";
    if (palette != "light" && palette != "dark") {
        std::fprintf(stderr, "usage: label_probe ARTEFACTS light|dark\n");
        return 2;
    }
    QApplication application(argc, argv);
    // The dark palette as a desktop's dark theme gives it: before any window is made.
    if (palette == "dark") {
        QApplication::setPalette(Dark());
    }
    Probe probe(argv[1]);
    const std::string look = palette + " palette";
    probe.Dance(look + ", 36 pt");
    probe.Resize(48, 16, 72);
    probe.Dance(look + ", 72 pt");
    probe.Resize(12, 4, 17);
    probe.Dance(look + ", 17 pt");
    probe.Resize(24, 8, 36);
    probe.Fade(RGBColor(0x80, 0x80, 0x80), look + ", paused");
    probe.Fade(clWindowText, look + ", resumed");
    probe.Dance(look + ", resumed");
    std::printf("label_probe: %d steps compared, all alike\n", probe.compared);
    return 0;
}
