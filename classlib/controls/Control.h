#pragma once

// A control: something visible that sits on a form, at a position and size in the form's client
// area, drawn in a font of its own or its form's.

#include "Component.h"
#include "Font.h"

#include <memory>
#include <string>

class TForm;
struct TControlImpl; // the platform's side of a control, private to the class library

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
public:
    ~TControl() override;

    int Left() const;
    void SetLeft(int ALeft) { SetBounds(ALeft, Top(), Width(), Height()); }
    int Top() const;
    void SetTop(int ATop) { SetBounds(Left(), ATop, Width(), Height()); }
    int Width() const;
    void SetWidth(int AWidth) { SetBounds(Left(), Top(), AWidth, Height()); }
    int Height() const;
    void SetHeight(int AHeight) { SetBounds(Left(), Top(), Width(), AHeight); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    // alClient fills the form's client area and follows it; the other alignments are kept as
    // values only.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign AAlign);

    // The control's font. Changing it turns ParentFont off; while ParentFont is on the control
    // draws in its form's font and follows its changes.
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool AParentFont);

    bool Visible() const;
    void SetVisible(bool AVisible);

    // Hint is shown as a tooltip, as plain text, while ShowHint is on (off by default).
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string AHint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool AShowHint);

    // The order in which controls that take the keyboard focus get it; the lowest has it first.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int ATabOrder) { tabOrder_ = ATabOrder; }
    virtual bool TakesFocus() const { return false; }

    // The form the control sits on: its owner, when that is a form.
    TForm* Parent() const;

protected:
    TControl(TOwner AOwner, std::unique_ptr<TControlImpl> AImpl);

    // After the font in use changed, its own or the form's; the font is already applied.
    virtual void FontChanged() {}

    // Before the control's bounds are read: a control that put off fixing its size gives it now.
    virtual void SettleBounds() const {}

private:
    friend class TForm;
    friend TControlImpl& ImplOf(const TControl& Control);
    void ParentFontChanged(const TFont& ParentFont);
    void ApplyFont();
    void ApplyHint();

    std::unique_ptr<TControlImpl> impl_;
    TFont font_;
    bool parentFont_ = true;
    bool followingParent_ = false;
    TAlign align_ = TAlign::alNone;
    int tabOrder_ = -1;
    std::string hint_;
    bool showHint_ = false;
};
