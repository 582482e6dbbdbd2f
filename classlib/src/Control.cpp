/*
 * Maps the library's colours and fonts onto Qt, and implements TControl over the Qt widget that
 * its impl holds. Geometry and visibility are read from and written to that widget directly. Fonts
 * flow from the parent form through ParentFontChanged into font_, whose OnChange applies them to
 * the widget. Families are resolved once per name, and a fixed-pitch request is replaced only by a
 * family measured to be fixed-pitch. A static registration publishes TControl's layout properties
 * under TComponent.
 */
#include "Control.h"

#include "ControlImpl.h"
#include "Form.h"
#include "FormImpl.h"
#include "LayoutProperties.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPalette>
#include <algorithm>
#include <map>

// ---- colours and fonts -------------------------------------------------------------------

QColor ToQColor(TColor Color) {
    const auto bits = static_cast<std::uint32_t>(Color);
    // With the top bit set, the low byte chooses a palette role: three values are recognised, and
    // any other gives Window. Otherwise the low byte is red, so 0x00FF8000 gives red 0, green 0x80
    // and blue 0xFF.
    if (bits & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (bits & 0xFFu) {
        case 0x05:
            return palette.color(QPalette::Base);
        case 0x08:
            return palette.color(QPalette::WindowText);
        case 0x0F:
            return palette.color(QPalette::Button);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

namespace {

// Families that a layout asks for because they are fixed-pitch. Where one is missing, the
// replacement must be fixed-pitch too, or the figure's columns fall apart.
bool IsFixedPitchRequest(const QString& Family) {
    static const QStringList families{"Fixedsys",       "Terminal", "Courier",  "Courier New",
                                      "Lucida Console", "Consolas", "Monospace"};
    return families.contains(Family, Qt::CaseInsensitive);
}

// Measured rather than trusted: some monospace fonts do not say so, and fontconfig may hand
// back a proportional font for an unknown family.
bool HasEvenAdvances(const QString& Family) {
    QFont font(Family);
    font.setPixelSize(48);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
    // The advance of every character must match that of M within 0.01 pixels at 48 pixels.
    for (const char c : std::string_view(" o<>^v|/\\XxL)il.W")) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - width) > 0.01) {
            return false;
        }
    }
    return true;
}

QString FixedPitchFamily() {
    // Candidates are tried in order: the system's fixed font, then three named families, then
    // every family the database calls fixed-pitch. When none measures even, the system's fixed
    // font is used anyway.
    QStringList candidates{QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
                           "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono"};
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            candidates << family;
        }
    }
    for (const QString& family : candidates) {
        if (HasEvenAdvances(family)) {
            return family;
        }
    }
    return candidates.front();
}

QString ResolveFamily(const std::string& Name) {
    // Results are kept per requested name, so each family is looked up and measured only once.
    static std::map<std::string, QString> resolved;
    if (auto it = resolved.find(Name); it != resolved.end()) {
        return it->second;
    }
    const QString requested = QString::fromStdString(Name);
    QString family;
    if (IsFixedPitchRequest(requested)) {
        // A fixed-pitch request keeps its family only when that family is installed and measures
        // even; a missing Courier gets FixedPitchFamily's choice. An uninstalled family of any
        // other kind gets the system's general font.
        family = QFontDatabase::families().contains(requested, Qt::CaseInsensitive) &&
                         HasEvenAdvances(requested)
                     ? requested
                     : FixedPitchFamily();
    } else if (QFontDatabase::families().contains(requested, Qt::CaseInsensitive)) {
        family = requested;
    } else {
        family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    resolved.emplace(Name, family);
    return family;
}

} // namespace

QFont ToQFont(const TFont& Font) {
    QFont font(ResolveFamily(Font.Name()));
    // The height is taken by its absolute value with a minimum of one pixel, so Font.Height = -11
    // gives 11 pixels and 0 gives 1.
    font.setPixelSize(std::max(1, std::abs(Font.Height())));
    font.setBold((Font.Style() & fsBold) != 0);
    font.setItalic((Font.Style() & fsItalic) != 0);
    font.setUnderline((Font.Style() & fsUnderline) != 0);
    font.setStrikeOut((Font.Style() & fsStrikeOut) != 0);
    return font;
}

QWidget* ParentWidgetFor(TComponent* Owner) {
    auto* form = dynamic_cast<TForm*>(Owner);
    // A control owned by anything but a form gets no parent widget.
    return form ? form->Impl().Widget() : nullptr;
}

// ---- TControl ----------------------------------------------------------------------------

TControl::TControl(TOwner AOwner, std::unique_ptr<TControlImpl> AImpl)
    : TComponent(AOwner), impl_(std::move(AImpl)) {
    // A change made while following the parent leaves ParentFont on; any other change to the font
    // turns it off.
    font_.OnChange = [this](TObject*) {
        if (!followingParent_) {
            parentFont_ = false;
        }
        ApplyFont();
        FontChanged();
    };
    // A control owned by a form takes the form's pixels per inch and, when ParentFont is on, the
    // form's font.
    if (TForm* form = Parent()) {
        font_.SetPixelsPerInch(form->PixelsPerInch());
        ParentFontChanged(form->Font());
    }
    // The font is applied here as well, because it may not have changed at all above.
    ApplyFont();
    // A child that is not hidden appears with its form, whenever the form is shown.
    impl_->Widget()->setVisible(Parent() != nullptr);
}

TControl::~TControl() = default;

int TControl::Left() const {
    return impl_->Widget()->x();
}
int TControl::Top() const {
    return impl_->Widget()->y();
}
int TControl::Width() const {
    return impl_->Widget()->width();
}
int TControl::Height() const {
    return impl_->Widget()->height();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // A negative width or height is clamped to 0.
    impl_->Widget()->setGeometry(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
}

void TControl::SetAlign(TAlign AAlign) {
    align_ = AAlign;
    // Only alClient acts, filling the form's client area as it is at this moment; other alignments
    // are only recorded.
    if (align_ == TAlign::alClient) {
        if (TForm* form = Parent()) {
            SetBounds(0, 0, form->ClientWidth(), form->ClientHeight());
        }
    }
}

void TControl::SetParentFont(bool AParentFont) {
    parentFont_ = AParentFont;
    // Turning ParentFont on copies the form's font at once; turning it off keeps the current font.
    if (parentFont_) {
        if (TForm* form = Parent()) {
            ParentFontChanged(form->Font());
        }
    }
}

bool TControl::Visible() const {
    // The test is isHidden rather than isVisible, so a child of a form that is not yet shown
    // counts as visible.
    return !impl_->Widget()->isHidden();
}

void TControl::SetVisible(bool AVisible) {
    impl_->Widget()->setVisible(AVisible);
}

TForm* TControl::Parent() const {
    return dynamic_cast<TForm*>(Owner());
}

void TControl::ParentFontChanged(const TFont& ParentFont) {
    if (!parentFont_) {
        return;
    }
    // The flag is set around Assign so that OnChange, if Assign raises it, knows the change comes
    // from the parent.
    followingParent_ = true;
    font_.Assign(ParentFont);
    followingParent_ = false;
}

void TControl::ApplyFont() {
    QWidget* widget = impl_->Widget();
    widget->setFont(ToQFont(font_));
    QPalette palette = widget->palette();
    // Both roles are set, because some widgets draw text in WindowText and text-entry widgets draw
    // it in Text.
    palette.setColor(QPalette::WindowText, ToQColor(font_.Color()));
    palette.setColor(QPalette::Text, ToQColor(font_.Color()));
    widget->setPalette(palette);
}

namespace {

// This registers at static initialisation with TComponent as parent and an empty factory, so a
// layout cannot create a TControl itself. Classes whose Parent chain reaches TControl find these
// properties through FindProperty.
const TClassRegistration registration{[] {
    TClassInfo info{"TControl", "TComponent", {}, {}};
    info.Properties = {
        {"Left", IntegerProperty(&TControl::SetLeft)},
        {"Top", IntegerProperty(&TControl::SetTop)},
        {"Width", IntegerProperty(&TControl::SetWidth)},
        {"Height", IntegerProperty(&TControl::SetHeight)},
        {"Visible", BooleanProperty(&TControl::SetVisible)},
        {"ParentFont", BooleanProperty(&TControl::SetParentFont)},
        {"TabOrder", IntegerProperty(&TControl::SetTabOrder)},
        {"Align",
         [](TComponent& Target, const TLayoutValue& Value, TForm&) {
             // A name other than the six listed throws ELayoutValue, which lists them.
             static_cast<TControl&>(Target).SetAlign(
                 EnumValue<TAlign>(Value, {{"alNone", TAlign::alNone},
                                           {"alTop", TAlign::alTop},
                                           {"alBottom", TAlign::alBottom},
                                           {"alLeft", TAlign::alLeft},
                                           {"alRight", TAlign::alRight},
                                           {"alClient", TAlign::alClient}}));
         }},
    };
    AddFontProperties<TControl>(info.Properties);
    return info;
}()};

} // namespace
