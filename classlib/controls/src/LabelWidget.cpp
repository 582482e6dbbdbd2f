#include "LabelWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>

namespace {

// A label as Qt's own accessibility for labels shows it (static text, named by its text unless
// it has a name of its own, labelling the control it is the caption of), with a press while a
// click does something.
class TLabelAccessible : public QAccessibleWidget {
public:
    explicit TLabelAccessible(TLabelWidget& Label)
        : QAccessibleWidget(&Label, QAccessible::StaticText) {}

    QString text(QAccessible::Text Kind) const override {
        if (Kind != QAccessible::Name || !widget()->accessibleName().isEmpty()) {
            return QAccessibleWidget::text(Kind);
        }
        QString name = Label().text();
        if (Label().buddy()) {
            // The caption of a control marks its shortcut with "&", which is not shown.
            static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
            name.replace(mnemonic, QStringLiteral("\\1"));
        }
        return name;
    }

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation Match) const override {
        auto found = QAccessibleWidget::relations(Match);
        if (Match & QAccessible::Labelled) {
            if (QAccessibleInterface* control =
                    QAccessible::queryAccessibleInterface(Label().buddy())) {
                found.append({control, QAccessible::Labelled});
            }
        }
        return found;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Pressable()) {
            names << pressAction();
        }
        return names;
    }

    QString localizedActionDescription(const QString& Action) const override {
        if (Action == pressAction() && !Label().PressDescription().isEmpty()) {
            return Label().PressDescription();
        }
        return QAccessibleWidget::localizedActionDescription(Action);
    }

    void doAction(const QString& Action) override {
        if (Action != pressAction()) {
            QAccessibleWidget::doAction(Action);
        } else if (Pressable()) {
            Label().Press();
        }
    }

private:
    TLabelWidget& Label() const { return static_cast<TLabelWidget&>(*widget()); }
    bool Pressable() const { return widget()->isEnabled() && Label().Clickable(); }
};

// Asked for each class of an object, its own first; a label of ours has no class of its own
// (no Q_OBJECT), so it is asked as a QLabel.
QAccessibleInterface* LabelAccessibleFactory(const QString&, QObject* Object) {
    if (auto* label = dynamic_cast<TLabelWidget*>(Object)) {
        return new TLabelAccessible(*label);
    }
    return nullptr;
}

// A label whose captions never repeat keeps no history beyond this many.
constexpr std::size_t KnownLimit = 64;

// A carriage return, or a CR LF pair, ends a line on screen.
QString DisplayText(const std::string& Caption) {
    QString text = QString::fromStdString(Caption);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Text laid out in lines as QPainter::drawText lays out a label's plain text, left to right,
// aligned left and top, unwrapped: each line a leading below the one before, at whole pixels.
std::unique_ptr<QTextLayout> LayOut(const QString& Text, const QFont& Font) {
    QString text = Text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(text, Font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true); // keeps the shaped glyphs for every later drawing
    const qreal leading = QFontMetricsF(Font).leading();
    qreal height = -leading;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(0x01000000); // no wrapping
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout->endLayout();
    return layout;
}

} // namespace

TLabelWidget::~TLabelWidget() = default;

TLabelWidget::TLabelWidget(QWidget* Parent, std::function<void()> Clicked,
                           std::function<bool()> Clickable)
    : QLabel(Parent), clicked_(std::move(Clicked)), clickable_(std::move(Clickable)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(LabelAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
}

void TLabelWidget::Press() {
    if (clicked_) {
        clicked_(); // last: a handler may do anything, even free the label
    }
}

void TLabelWidget::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(Event);
        return;
    }
    // Taken, so that the press does not pass on to the window under the label.
    Event->accept();
    pressed_ = true;
}

void TLabelWidget::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
    pressed_ = false;
    // A button slid off the label before it came up is no click, as on a push button.
    if (rect().contains(Event->position().toPoint())) {
        Press();
    }
}

TLabelWidget::TCaption& TLabelWidget::Known(const std::string& Caption) {
    auto known = captions_.find(Caption);
    if (known == captions_.end()) {
        if (captions_.size() >= KnownLimit) {
            captions_.clear();
            changes_.clear();
            shown_ = nullptr;
        }
        QString text = DisplayText(Caption);
        // Tabs and right-to-left text QLabel lays out in ways of its own.
        const bool laidOut =
            !text.isEmpty() && !text.contains(QLatin1Char('\t')) && !text.isRightToLeft();
        known = captions_.emplace(Caption, TCaption{std::move(text), laidOut, {}, {}}).first;
    }
    return known->second;
}

void TLabelWidget::ShowCaption(const std::string& Caption) {
    TCaption& caption = Known(Caption);
    std::optional<QRegion> changed;
    if (shown_ && shown_ != &caption && caption.laidOut && DrawnAsLaidOut() && isVisible() &&
        updatesEnabled()) {
        changed = Change(*shown_, caption);
    }
    shown_ = &caption;
    if (!changed) {
        setText(caption.text); // shares the text kept, and repaints the label only if it changed
        return;
    }
    // QLabel repaints all of itself for a new text; what differs is the changed glyphs only. The
    // text still goes through setText, so that screen readers hear of it as of any other.
    setAttribute(Qt::WA_UpdatesDisabled);
    setText(caption.text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(*changed);
}

// Worked out once for each pair of captions that follow one another, in the font and at the scale
// they are drawn in now.
std::optional<QRegion> TLabelWidget::Change(TCaption& Before, TCaption& After) {
    const QFont drawn(font(), this); // as the painter has it
    const qreal ratio = devicePixelRatioF();
    if (drawn != laidOutFont_ || ratio != laidOutRatio_) {
        ForgetLines();
    }
    const auto pair = std::pair<const TCaption*, const TCaption*>(&Before, &After);
    if (const auto known = changes_.find(pair); known != changes_.end()) {
        return known->second;
    }
    // The glyphs' own rectangles, not one around them all. The platform sends each rectangle to
    // the display server as a request of its own, but the server reads a request of more than
    // 16 KiB into a buffer it grows for it and shrinks again after, which costs it more than
    // several small requests do: about 4,000 pixels at four bytes each. The region's rectangles (a
    // glyph's, or those of neighbours that touch) stay under that in fonts of everyday sizes; one
    // around all of a caption's changes rarely does.
    std::optional<QRegion> change = Changed(Before, After, drawn, ratio);
    changes_.emplace(pair, change);
    return change;
}

// Where the label's picture changes from Before to After, both as drawn from their lines: the
// places of the glyphs that differ, as much as either glyph inks. None when the two are not laid
// out glyph for glyph in the same places (other lines, other widths, other fonts), which repaint
// the whole label.
std::optional<QRegion> TLabelWidget::Changed(TCaption& Before, TCaption& After, const QFont& Font,
                                             qreal Ratio) {
    const QTextLayout& before = LaidOut(Before, Font, Ratio);
    const QTextLayout& after = LaidOut(After, Font, Ratio);
    if (before.lineCount() != after.lineCount()) {
        return std::nullopt;
    }
    const QPointF origin = contentsRect().topLeft();
    const bool decorated = Font.underline() || Font.overline() || Font.strikeOut();
    QRegion changed;
    for (int i = 0; i < before.lineCount(); ++i) {
        const QTextLine was = before.lineAt(i);
        const QTextLine is = after.lineAt(i);
        // A line's width moves nothing of a line aligned left, but a decoration is drawn along it.
        if (was.position() != is.position() || was.height() != is.height() ||
            (decorated && was.naturalTextWidth() != is.naturalTextWidth())) {
            return std::nullopt;
        }
        const QList<QGlyphRun> wasRuns = was.glyphRuns();
        const QList<QGlyphRun> isRuns = is.glyphRuns();
        if (wasRuns.size() != isRuns.size()) {
            return std::nullopt;
        }
        for (qsizetype r = 0; r < wasRuns.size(); ++r) {
            const QGlyphRun& wasRun = wasRuns[r];
            const QGlyphRun& isRun = isRuns[r];
            const QList<QPointF> places = wasRun.positions();
            if (wasRun.rawFont() != isRun.rawFont() || wasRun.flags() != isRun.flags() ||
                places != isRun.positions()) {
                return std::nullopt;
            }
            const QList<quint32> wasGlyphs = wasRun.glyphIndexes();
            const QList<quint32> isGlyphs = isRun.glyphIndexes();
            const QRawFont glyphs = wasRun.rawFont();
            for (qsizetype g = 0; g < wasGlyphs.size(); ++g) {
                if (wasGlyphs[g] == isGlyphs[g]) {
                    continue;
                }
                const QRectF ink = glyphs.boundingRect(wasGlyphs[g])
                                       .united(glyphs.boundingRect(isGlyphs[g]))
                                       .translated(places[g] + origin);
                // A pixel on either side for the rasteriser's rounding and smoothing.
                changed += ink.adjusted(-1, -1, 1, 1).toAlignedRect();
            }
        }
    }
    return changed;
}

QSize TLabelWidget::CaptionSize() {
    TCaption& caption = shown_ ? *shown_ : Known(std::string());
    if (!caption.size) {
        const QFontMetrics metrics(font());
        caption.size =
            caption.text.isEmpty() ? QSize(0, metrics.height()) : metrics.size(0, caption.text);
    }
    return *caption.size;
}

void TLabelWidget::Place(const QRect& Bounds) {
    if (Bounds == geometry() && minimumSize() == maximumSize()) {
        return;
    }
    setFixedSize(Bounds.size());
    move(Bounds.topLeft());
}

void TLabelWidget::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::FontChange) {
        for (auto& [caption, known] : captions_) {
            known.size.reset();
        }
        ForgetLines();
    }
    QLabel::changeEvent(Event);
}

// What QLabel draws of its own for the label's settings here: its text only, in its palette's
// colour for text, as the style draws an enabled item's text. Anything else (a frame, a buddy's
// shortcut, the disabled look, a text set past ShowCaption) QLabel draws.
bool TLabelWidget::DrawnAsLaidOut() const {
    return shown_ && shown_->laidOut && shown_->text == text() && textFormat() == Qt::PlainText &&
           frameShape() == QFrame::NoFrame && margin() == 0 && indent() <= 0 && !wordWrap() &&
           alignment() == (Qt::AlignLeft | Qt::AlignTop) && isEnabled() && !buddy();
}

void TLabelWidget::ForgetLines() {
    for (auto& [caption, known] : captions_) {
        known.lines.reset();
    }
    changes_.clear();
}

const QTextLayout& TLabelWidget::LaidOut(TCaption& Caption, const QFont& Font, qreal Ratio) {
    if (Font != laidOutFont_ || Ratio != laidOutRatio_) {
        // Another font, or a screen of another scale: every text is laid out anew when next shown.
        ForgetLines();
        laidOutFont_ = Font;
        laidOutRatio_ = Ratio;
    }
    if (!Caption.lines) {
        Caption.lines = LayOut(Caption.text, Font);
    }
    return *Caption.lines;
}

void TLabelWidget::paintEvent(QPaintEvent* Event) {
    if (!DrawnAsLaidOut()) {
        QLabel::paintEvent(Event);
        return;
    }
    QPainter painter(this);
    const QTextLayout& lines =
        LaidOut(*shown_, painter.font(), painter.device()->devicePixelRatioF());
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    const QPointF origin = contentsRect().topLeft();
    for (int i = 0; i < lines.lineCount(); ++i) {
        lines.lineAt(i).draw(&painter, origin);
    }
}
