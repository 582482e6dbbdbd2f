#pragma once

// Scales the controls of the form that owns it, and their fonts, with the form's size. The
// layout is recorded once; every rescale computes each control's place from that record and the
// form's current outer size (ResizeMath.h), never from where the previous rescale left it, so
// no number of resizes makes anything drift, and the recorded size gives the recorded layout
// back. The font settings travel with each control's record: changing them afterwards affects
// nothing until a layout is recorded again, which never happens.

#include "Component.h"
#include "Exception.h"
#include "ResizeMath.h"

#include <vector>

class TControl;
class TForm;

class EResizerException : public Exception {
public:
    using Exception::Exception;
};

class TFormResizer : public TComponent {
public:
    // Throws EResizerException unless AOwner is a form.
    explicit TFormResizer(TOwner AOwner);
    ~TFormResizer() override;

    // Off unless asked for: fonts change size only where the layout or the program says so.
    bool ResizeFonts() const { return resizeFonts_; }
    void SetResizeFonts(bool AResizeFonts) { resizeFonts_ = AResizeFonts; }
    // Font limits in points; a font has at least one point, so both are held at 1 or more.
    int MinFontSize() const { return minFontSize_; }
    void SetMinFontSize(int AMinFontSize);
    int MaxFontSize() const { return maxFontSize_; }
    void SetMaxFontSize(int AMaxFontSize);
    // While on, and once the layout is recorded, the form cannot be made smaller than the
    // recorded size.
    bool EnforceMinSize() const { return enforceMinSize_; }
    void SetEnforceMinSize(bool AEnforceMinSize);

    // Raised after every rescale.
    TNotifyEvent OnPostResize;

    // Records the form's outer size and every control it owns. Only the first call counts.
    void RecordLayout();
    // Places every recorded control for the form's current outer size. Does nothing before the
    // layout is recorded.
    void Rescale();

protected:
    void ComponentFreeing(TComponent& Component) override;

private:
    struct TRecordedControl {
        TControl* Control; // its record goes with it when it is freed
        TControlRecord Record;
    };

    void ApplyMinimumSize();
    void Place(TControl& Control, const TScaledControl& Where, bool AtRecordedSize);

    TForm* form_;
    bool recorded_ = false;
    TOuterSize recordedSize_;
    std::vector<TRecordedControl> controls_;
    bool resizeFonts_ = false;
    int minFontSize_ = 8;
    int maxFontSize_ = 48;
    bool enforceMinSize_ = false;
};
