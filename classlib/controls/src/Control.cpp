/*
 * Joins each control to the Qt widget held in its impl, and hands that widget's geometry,
 * visibility, tooltip and font to the control's properties. Reads of the bounds first let a
 * derived control settle a size it still owes. The owning form passes its font down through
 * ParentFontChanged; followingParent_ tells such a copy apart from a change made to the control's
 * own font. RegisterControl lists the properties a layout may set by name.
 */
#include "Control.h"

#include "ControlImpl.h"
#include "Form.h"
#include "FormImpl.h"
#include "LayoutProperties.h"
#include "PropertySetters.h"
#include "QtColor.h"
#include "QtFont.h"

#include <QPalette>
#include <QTextDocument>
#include <algorithm>

TControlImpl& ImplOf(const TControl& Control) {
    return *Control.impl_;
}

// For any owner other than a form, the result is null and the widget gets no parent.
QWidget* ParentWidgetFor(TComponent* Owner) {
    auto* form = dynamic_cast<TForm*>(Owner);
    return form ? WidgetOf(*form) : nullptr;
}

// ---- TControl ----------------------------------------------------------------------------

TControl::TControl(TOwner AOwner, std::unique_ptr<TControlImpl> AImpl)
    : TComponent(AOwner), impl_(std::move(AImpl)) {
    // A change made while copying the form's font keeps ParentFont on. Any other change, such as a
    // layout setting Font.Height, turns it off, so later changes to the form's font no longer
    // overwrite it.
    font_.OnChange = [this](TObject*) {
        if (!followingParent_) {
            parentFont_ = false;
        }
        ApplyFont();
        FontChanged();
    };
    // The control takes the form's pixels per inch before copying its font, so point sizes convert
    // at the layout's resolution.
    if (TForm* form = Parent()) {
        font_.SetPixelsPerInch(form->PixelsPerInch());
        ParentFontChanged(form->Font());
    }
    ApplyFont();
    // A child that is not hidden appears with its form, whenever the form is shown.
    impl_->Widget()->setVisible(Parent() != nullptr);
}

TControl::~TControl() = default;

int TControl::Left() const {
    // Virtual, so a control that defers sizing (as an auto-sized label does while loading) fits
    // itself before the widget's position or size is read.
    SettleBounds();
    return impl_->Widget()->x();
}
int TControl::Top() const {
    SettleBounds();
    return impl_->Widget()->y();
}
int TControl::Width() const {
    SettleBounds();
    return impl_->Widget()->width();
}
int TControl::Height() const {
    SettleBounds();
    return impl_->Widget()->height();
}

QRect WidgetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // For example, SetBounds(-5, 0, -10, 20) gives a widget at x -5 with width 0, and an int's
    // maximum width is held at QWIDGETSIZE_MAX.
    constexpr int most = QWIDGETSIZE_MAX;
    return QRect(std::clamp(ALeft, -most, most), std::clamp(ATop, -most, most),
                 std::clamp(AWidth, 0, most), std::clamp(AHeight, 0, most));
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    impl_->Widget()->setGeometry(WidgetBounds(ALeft, ATop, AWidth, AHeight));
}

void TControl::SetAlign(TAlign AAlign) {
    align_ = AAlign;
    // alClient fills the form's client area at once, and the form refits the control on each
    // resize. The other values are only recorded here.
    if (align_ == TAlign::alClient) {
        if (TForm* form = Parent()) {
            SetBounds(0, 0, form->ClientWidth(), form->ClientHeight());
        }
    }
}

void TControl::SetParentFont(bool AParentFont) {
    parentFont_ = AParentFont;
    // Turning ParentFont on copies the form's font at once; turning it off leaves the current font
    // as it is.
    if (parentFont_) {
        if (TForm* form = Parent()) {
            ParentFontChanged(form->Font());
        }
    }
}

bool TControl::Visible() const {
    return !impl_->Widget()->isHidden();
}

void TControl::SetVisible(bool AVisible) {
    impl_->Widget()->setVisible(AVisible);
}

void TControl::SetHint(std::string AHint) {
    if (AHint == hint_) {
        return;
    }
    hint_ = std::move(AHint);
    ApplyHint();
}

void TControl::SetShowHint(bool AShowHint) {
    if (AShowHint == showHint_) {
        return;
    }
    showHint_ = AShowHint;
    ApplyHint();
}

void TControl::ApplyHint() {
    QString tip;
    // With ShowHint off the tooltip is set empty, which removes it; the hint text itself is kept.
    if (showHint_) {
        tip = QString::fromStdString(hint_);
        // A tooltip that looks like markup is taken as markup; a hint means what it says.
        if (Qt::mightBeRichText(tip)) {
            // A hint such as "<b>x</b>" is escaped, so it shows its angle brackets.
            tip = Qt::convertFromPlainText(tip);
        }
    }
    impl_->Widget()->setToolTip(tip);
}

TForm* TControl::Parent() const {
    return dynamic_cast<TForm*>(Owner());
}

void TControl::ParentFontChanged(const TFont& ParentFont) {
    if (!parentFont_) {
        return;
    }
    // The flag brackets Assign because Assign raises OnChange, whose handler would otherwise
    // switch ParentFont off.
    followingParent_ = true;
    font_.Assign(ParentFont);
    followingParent_ = false;
}

void TControl::ApplyFont() {
    QWidget* widget = impl_->Widget();
    widget->setFont(ToQFont(font_));
    // Both palette roles take the font colour: Qt draws static text in WindowText and editable
    // text in Text.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(font_.Color()));
    palette.setColor(QPalette::Text, ToQColor(font_.Color()));
    widget->setPalette(palette);
}

void RegisterControl(TClassRegistry& Classes) {
    TClassInfo info{"TControl", "TComponent", {}, {}};
    info.Properties = {
        {"Left", IntegerProperty(&TControl::SetLeft)},
        {"Top", IntegerProperty(&TControl::SetTop)},
        {"Width", IntegerProperty(&TControl::SetWidth)},
        {"Height", IntegerProperty(&TControl::SetHeight)},
        {"Visible", BooleanProperty(&TControl::SetVisible)},
        {"ParentFont", BooleanProperty(&TControl::SetParentFont)},
        {"TabOrder", IntegerProperty(&TControl::SetTabOrder)},
        {"Hint", StringProperty(&TControl::SetHint)},
        {"ShowHint", BooleanProperty(&TControl::SetShowHint)},
        {"Align",
         [](TComponent& Target, const TLayoutValue& Value, TReadingContext&) {
             static_cast<TControl&>(Target).SetAlign(
                 EnumValue<TAlign>(Value, {{"alNone", TAlign::alNone},
                                           {"alTop", TAlign::alTop},
                                           {"alBottom", TAlign::alBottom},
                                           {"alLeft", TAlign::alLeft},
                                           {"alRight", TAlign::alRight},
                                           {"alClient", TAlign::alClient}}));
         }},
    };
    // The font's properties are added under this class, so a layout can set them on any control.
    AddFontProperties<TControl>(info.Properties);
    Classes.Register(std::move(info));
}
