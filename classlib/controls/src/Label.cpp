/*
 * Shows a form's label through a TLabelWidget. The caption goes to the widget and, with AutoSize
 * on, sizes the label to the widget's measure of it. While loading, that sizing is owed in
 * sizeOwed_ rather than done. It is paid in Loaded, when SettleBounds reads the bounds, or when
 * AutoSize is turned off, and bounds set outright cancel it. The focus control becomes the
 * widget's buddy and is dropped when that component is freed. RegisterLabel maps layout property
 * names onto these setters.
 */
#include "Label.h"

#include "ControlImpl.h"
#include "Form.h"
#include "LabelWidget.h"
#include "LayoutProperties.h"
#include "PropertySetters.h"

#include <QLabel>
#include <algorithm>
#include <functional>

namespace {

std::unique_ptr<TControlImpl> MakeLabelImpl(TComponent* Owner, std::function<void()> Clicked,
                                            std::function<bool()> Clickable) {
    auto label = std::make_unique<TLabelWidget>(ParentWidgetFor(Owner), std::move(Clicked),
                                                std::move(Clickable));
    // Plain text always: a caption such as "<b>" means those three characters, not markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(0);
    label->setIndent(0);
    label->setAutoFillBackground(true); // opaque, in its form's colour
    return std::make_unique<TControlImpl>(std::move(label));
}

TLabelWidget& LabelWidget(const TLabel& Label) {
    return static_cast<TLabelWidget&>(*WidgetOf(Label));
}

} // namespace

// AdjustBounds gives the new label its size straight away, unless it is loading with AutoSize on,
// when the size is only owed.
TLabel::TLabel(TOwner AOwner)
    : TControl(AOwner, MakeLabelImpl(
                           AOwner, [this] { Click(); },
                           [this] { return OnClick && !Loading() && !Destroying(); })) {
    AdjustBounds();
}

void TLabel::Click() {
    DoEvent(OnClick);
}

void TLabel::SetCaption(std::string ACaption) {
    // An unchanged caption returns here, so the widget is not asked to show it again and the label
    // is not refitted.
    if (ACaption == caption_) {
        return;
    }
    caption_ = std::move(ACaption);
    LabelWidget(*this).ShowCaption(caption_);
    if (autoSize_) {
        AdjustBounds();
    }
}

void TLabel::SetAutoSize(bool AAutoSize) {
    if (AAutoSize == autoSize_) {
        return;
    }
    if (!AAutoSize && sizeOwed_) {
        Fit(); // to the caption and font it was owed for: later ones no longer size the label
    }
    autoSize_ = AAutoSize;
    if (autoSize_) {
        AdjustBounds();
    }
}

void TLabel::AdjustBounds() {
    // While loading, caption, font and AutoSize may all still change, so one fit is done later
    // instead of one per change. Without AutoSize, AdjustBounds fits at once, as the constructor
    // needs.
    if (Loading() && autoSize_) {
        sizeOwed_ = true;
        return;
    }
    Fit();
}

// Keeps Left and Top and takes width and height from the shown caption's measured size; SetBounds
// clears sizeOwed_ again.
void TLabel::Fit() {
    sizeOwed_ = false;
    const QSize size = LabelWidget(*this).CaptionSize();
    SetBounds(Left(), Top(), size.width(), size.height());
}

void TLabel::Loaded() {
    if (sizeOwed_) {
        Fit();
    }
}

void TLabel::SettleBounds() const {
    if (sizeOwed_) {
        // Reading the bounds is where a size owed would show; it is the size it would have been.
        const_cast<TLabel*>(this)->Fit();
    }
}

void TLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Bounds set outright replace whatever size the label owed, as they would have replaced it.
    sizeOwed_ = false;
    LabelWidget(*this).Place(WidgetBounds(ALeft, ATop, AWidth, AHeight));
}

void TLabel::SetFocusControl(TControl* AFocusControl) {
    if (AFocusControl == focusControl_) {
        return;
    }
    focusControl_ = AFocusControl;
    // A null control clears the buddy, which also stops the accessible name from dropping "&"
    // marks and removes the Labelled relation.
    LabelWidget(*this).setBuddy(AFocusControl ? WidgetOf(*AFocusControl) : nullptr);
}

// Forgets a focus control that is being freed, so focusControl_ never points at it afterwards.
void TLabel::ComponentFreeing(TComponent& Component) {
    if (&Component == focusControl_) {
        SetFocusControl(nullptr);
    }
}

std::string TLabel::AccessibleDescription() const {
    return LabelWidget(*this).accessibleDescription().toStdString();
}

void TLabel::SetAccessibleDescription(const std::string& ADescription) {
    LabelWidget(*this).setAccessibleDescription(QString::fromStdString(ADescription));
}

std::string TLabel::AccessibleName() const {
    return LabelWidget(*this).accessibleName().toStdString();
}

void TLabel::SetAccessibleName(const std::string& AName) {
    LabelWidget(*this).setAccessibleName(QString::fromStdString(AName));
}

std::string TLabel::AccessibleClickDescription() const {
    return LabelWidget(*this).PressDescription().toStdString();
}

void TLabel::SetAccessibleClickDescription(const std::string& ADescription) {
    LabelWidget(*this).SetPressDescription(QString::fromStdString(ADescription));
}

// A new font changes the caption's measured size, so an autosized label is refitted, or owes the
// fit while loading.
void TLabel::FontChanged() {
    if (autoSize_) {
        AdjustBounds();
    }
}

namespace {

// A missing name, or a component that is not a control, throws ELayoutValue naming it.
TControl* FindControl(const TComponent& Form, const std::string& Name) {
    TComponent* component = Form.FindComponent(Name);
    if (!component) {
        throw ELayoutValue("the form has no control " + Name);
    }
    auto* control = dynamic_cast<TControl*>(component);
    if (!control) {
        throw ELayoutValue(Name + " is not a control");
    }
    return control;
}

} // namespace

// Registers TLabel under TControl, with a factory and one setter per property name a layout may
// give.
void RegisterLabel(TClassRegistry& Classes) {
    Classes.Register(TClassInfo{
        "TLabel",
        "TControl",
        [](TOwner Owner) { return std::make_unique<TLabel>(Owner); },
        {
            {"Caption", StringProperty(&TLabel::SetCaption)},
            {"AutoSize", BooleanProperty(&TLabel::SetAutoSize)},
            {"OnClick", EventProperty(&TLabel::OnClick)},
            {"FocusControl",
             [](TComponent& Target, const TLayoutValue& Value, TReadingContext& Context) {
                 // The control may come later in the layout than its label.
                 Context.AfterReading([&Target, &Context, name = Value.AsIdentifier()] {
                     // The identifier is copied into the deferred call, but Target and Context are
                     // held by reference until the reading runs it; the name is then looked up
                     // from the layout's root.
                     static_cast<TLabel&>(Target).SetFocusControl(
                         FindControl(Context.Root(), name));
                 });
             }},
            {"AccessibleDescription", StringProperty(&TLabel::SetAccessibleDescription)},
            {"AccessibleName", StringProperty(&TLabel::SetAccessibleName)},
            {"AccessibleClickDescription", StringProperty(&TLabel::SetAccessibleClickDescription)},
        }});
}
