/*
 * Shows a caption as plain, top-left aligned text, with each CR LF pair or lone CR turned into a
 * line break. With auto-size on, a change of caption or font resizes the control to fit the text
 * in its current font, keeping its left and top. A layout can set Caption and AutoSize through the
 * registration at the end.
 */
#include "Label.h"

#include "ControlImpl.h"
#include "LayoutProperties.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

// A carriage return, or a CR LF pair, ends a line on screen.
QString DisplayText(const std::string& Caption) {
    QString text = QString::fromStdString(Caption);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::unique_ptr<TControlImpl> MakeLabelImpl(TComponent* Owner) {
    auto label = std::make_unique<QLabel>(ParentWidgetFor(Owner));
    // Plain text always: "<o>" is part of the figure, not markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(0);
    label->setIndent(0);
    label->setAutoFillBackground(true); // opaque, in its form's colour
    return std::make_unique<TControlImpl>(std::move(label));
}

QLabel& LabelWidget(const TLabel& Label) {
    return static_cast<QLabel&>(*Label.Impl().Widget());
}

} // namespace

// Sized at once whatever AutoSize is. With no caption yet, that is width 0 and one line's height.
TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, MakeLabelImpl(AOwner)) {
    AdjustBounds();
}

void TLabel::SetCaption(std::string ACaption) {
    // An unchanged caption neither resets the text nor resizes the control.
    if (ACaption == caption_) {
        return;
    }
    caption_ = std::move(ACaption);
    LabelWidget(*this).setText(DisplayText(caption_));
    if (autoSize_) {
        AdjustBounds();
    }
}

void TLabel::SetAutoSize(bool AAutoSize) {
    if (AAutoSize == autoSize_) {
        return;
    }
    autoSize_ = AAutoSize;
    // Turning auto-size off leaves the bounds as they are.
    if (autoSize_) {
        AdjustBounds();
    }
}

void TLabel::AdjustBounds() {
    const QFontMetrics metrics(LabelWidget(*this).font());
    const QString text = DisplayText(caption_);
    // An empty caption keeps one line's height rather than shrinking to zero.
    const QSize size = text.isEmpty() ? QSize(0, metrics.height()) : metrics.size(0, text);
    SetBounds(Left(), Top(), size.width(), size.height());
}

void TLabel::FontChanged() {
    if (autoSize_) {
        AdjustBounds();
    }
}

namespace {

// Caption goes through SetCaption, so a caption set by a layout also resizes an auto-size label.
const TClassRegistration registration{TClassInfo{
    "TLabel",
    "TControl",
    [](TComponent* Owner) { return std::make_unique<TLabel>(Owner); },
    {
        {"Caption", [](TComponent& Target, const TLayoutValue& Value,
                       TForm&) { static_cast<TLabel&>(Target).SetCaption(Value.AsString()); }},
        {"AutoSize", BooleanProperty(&TLabel::SetAutoSize)},
    }}};

} // namespace
