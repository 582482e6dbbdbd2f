#pragma once

// A caption on a form. A carriage return in the caption starts a new line on screen; the text
// is always shown as it is, never interpreted as markup.

#include "Control.h"

#include <string>

class TLabel : public TControl {
public:
    explicit TLabel(TOwner AOwner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string ACaption);

    // While on, the label sizes itself to its text whenever the caption or the font changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool AAutoSize);

    // Sizes the label to its text, keeping its left and top: now, or, while an auto-sized label
    // is being loaded, once its whole layout has been read (or its bounds are asked for first).
    void AdjustBounds();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    // The control this label is the caption of: screen readers name that control by the
    // label's caption. Nothing changes on screen. Null when none is set, or once that control
    // is gone; it must then have the label's owner, which tells the label it is going.
    TControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TControl* AFocusControl);

    // What a screen reader says of the label besides its text, for a caption whose characters
    // alone say little. Nothing changes on screen.
    std::string AccessibleDescription() const;
    void SetAccessibleDescription(const std::string& ADescription);

    // What a screen reader calls the label in place of its text; empty for its text. A label
    // with a name of its own tells screen readers nothing when its caption changes, so one
    // whose caption changes many times a second does not keep them busy. Nothing changes on
    // screen.
    std::string AccessibleName() const;
    void SetAccessibleName(const std::string& AName);

    // What a screen reader says a click on the label does. While the label has an OnClick
    // handler, screen readers and switch devices are offered a press of the label, which does
    // what a click does; this is the press's description (empty: the platform's general word).
    // Nothing changes on screen.
    std::string AccessibleClickDescription() const;
    void SetAccessibleClickDescription(const std::string& ADescription);

    // A left click on the label (the button pressed and released over it), or a screen reader's
    // press of it.
    TNotifyEvent OnClick;

protected:
    void FontChanged() override;
    void ComponentFreeing(TComponent& Component) override;
    void Loaded() override;
    void SettleBounds() const override;

private:
    void Click();
    void Fit();

    std::string caption_;
    bool autoSize_ = true;
    // A layout sets a font's name and height on lines of their own; measuring the caption after
    // each would have the platform load a font at a size no one sees (tens of millions of
    // instructions at start). So while loading, the label only notes that it owes its size.
    bool sizeOwed_ = false;
    TControl* focusControl_ = nullptr; // cleared when its owner frees it
};
