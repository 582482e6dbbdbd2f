/*
 * Keeps the controls of its owning form in proportion to the form's size. RecordLayout takes the
 * form's outer size and each owned control's bounds and font once. Each Rescale then asks
 * ScaleControl where every recorded control goes for the current size, and Place applies that,
 * handling labels so that their auto-size does not undo the scaled bounds. Freed controls leave
 * the record through ComponentFreeing, and the recorded size may serve as the form's minimum.
 */
#include "FormResizer.h"

#include "ClassRegistry.h"
#include "ComponentClasses.h"
#include "Control.h"
#include "Form.h"
#include "Label.h"
#include "PropertySetters.h"

#include <algorithm>

namespace {

// Checked in the constructor's initializer list, so a resizer whose owner is not a form is never
// made.
TForm* OwnerForm(TComponent* Owner) {
    if (!Owner) {
        throw EResizerException("TFormResizer created without an owner");
    }
    auto* form = dynamic_cast<TForm*>(Owner);
    if (!form) {
        throw EResizerException("TFormResizer owner must be a panel or form");
    }
    return form;
}

} // namespace

TFormResizer::TFormResizer(TOwner AOwner) : TComponent(AOwner), form_(OwnerForm(AOwner)) {}

TFormResizer::~TFormResizer() = default;

void TFormResizer::SetMinFontSize(int AMinFontSize) {
    // Values below 1 become 1, so 0 gives 1. Nothing keeps the minimum below the maximum; where
    // they cross, ScaleControl lets the minimum win.
    minFontSize_ = std::max(AMinFontSize, 1);
}

void TFormResizer::SetMaxFontSize(int AMaxFontSize) {
    maxFontSize_ = std::max(AMaxFontSize, 1);
}

void TFormResizer::SetEnforceMinSize(bool AEnforceMinSize) {
    if (enforceMinSize_ == AEnforceMinSize) {
        return;
    }
    // Before the layout is recorded, this only stores the flag, and RecordLayout applies it.
    enforceMinSize_ = AEnforceMinSize;
    ApplyMinimumSize();
}

void TFormResizer::RecordLayout() {
    if (recorded_) {
        return;
    }
    recorded_ = true;
    recordedSize_ = {form_->Width(), form_->Height()};
    // Only components the form itself owns, and of those only controls; anything else is skipped.
    for (int i = 0; i < form_->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(form_->Components(i));
        if (!control) {
            continue;
        }
        TControlRecord record;
        record.Left = control->Left();
        record.Top = control->Top();
        record.Width = control->Width();
        record.Height = control->Height();
        record.IsLabel = dynamic_cast<TLabel*>(control) != nullptr;
        // Such a control is recorded all the same, though ScaleControl leaves it in place.
        record.FillsParent = control->Align() == TAlign::alClient;
        record.HasFont = true;
        record.FontSize = control->Font().Size();
        // The font settings are copied into each record now, so later setter calls change nothing
        // for these controls.
        record.ResizeFonts = resizeFonts_;
        record.MinFontSize = minFontSize_;
        record.MaxFontSize = maxFontSize_;
        controls_.push_back({control, record});
    }
    ApplyMinimumSize();
}

void TFormResizer::Rescale() {
    if (!recorded_ || Destroying()) {
        return;
    }
    const TOuterSize now{form_->Width(), form_->Height()};
    // Passed to Place, so that a label without auto-size is not refitted at the recorded size.
    const bool atRecordedSize =
        now.Width == recordedSize_.Width && now.Height == recordedSize_.Height;
    for (const TRecordedControl& recorded : controls_) {
        if (auto place = ScaleControl(recorded.Record, recordedSize_, now)) {
            Place(*recorded.Control, *place, atRecordedSize);
        }
    }
    // Raised after every pass, whether or not any control moved.
    DoEvent(OnPostResize);
}

void TFormResizer::ComponentFreeing(TComponent& Component) {
    // A control made later may get the freed one's address: it must not inherit its record.
    std::erase_if(controls_, [&Component](const TRecordedControl& recorded) {
        return recorded.Control == &Component;
    });
}

void TFormResizer::Place(TControl& Control, const TScaledControl& Where, bool AtRecordedSize) {
    auto* label = dynamic_cast<TLabel*>(&Control);
    if (!label) {
        Control.SetBounds(Where.Left, Where.Top, Where.Width.value_or(Control.Width()),
                          Where.Height);
        if (Where.FontSize) {
            Control.Font().SetSize(*Where.FontSize);
        }
        return;
    }
    // With auto-size off the label takes the font and the bounds as given; it then fits its text
    // in the new font once. At the recorded size a label that sizes itself still fits its text:
    // with the caption it was recorded with, that is exactly its recorded size.
    const bool autoSize = label->AutoSize();
    // Auto-size goes off first, so the label does not refit itself in between while its font and
    // bounds are set.
    label->SetAutoSize(false);
    if (Where.FontSize) {
        label->Font().SetSize(*Where.FontSize);
    }
    label->SetBounds(Where.Left, Where.Top, Where.Width.value_or(label->Width()), Where.Height);
    if (!AtRecordedSize || autoSize) {
        label->AdjustBounds();
    }
    // Turning auto-size back on refits the label once more, now in its final font.
    label->SetAutoSize(autoSize);
}

void TFormResizer::ApplyMinimumSize() {
    if (!recorded_) {
        return;
    }
    if (enforceMinSize_) {
        form_->SetMinimumSize(recordedSize_.Width, recordedSize_.Height);
    } else {
        // A minimum of 0 by 0 lifts the limit.
        form_->SetMinimumSize(0, 0);
    }
}

void RegisterFormResizer(TClassRegistry& Classes) {
    Classes.Register(
        TClassInfo{"TFormResizer",
                   "TComponent",
                   [](TOwner Owner) -> std::unique_ptr<TComponent> {
                       return std::make_unique<TFormResizer>(Owner);
                   },
                   {
                       {"ResizeFonts", BooleanProperty(&TFormResizer::SetResizeFonts)},
                       {"MinFontSize", IntegerProperty(&TFormResizer::SetMinFontSize)},
                       {"MaxFontSize", IntegerProperty(&TFormResizer::SetMaxFontSize)},
                       {"EnforceMinSize", BooleanProperty(&TFormResizer::SetEnforceMinSize)},
                       {"OnPostResize", EventProperty(&TFormResizer::OnPostResize)},
                   }});
}
