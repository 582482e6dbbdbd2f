#pragma once

// A caption on a form. A carriage return in the caption starts a new line on screen; the text
// is always shown as it is, never interpreted as markup.

#include "Control.h"

#include <string>

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string ACaption);

    // While on, the label sizes itself to its text whenever the caption or the font changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool AAutoSize);

    // Sizes the label to its text now, keeping its left and top.
    void AdjustBounds();

protected:
    void FontChanged() override;

private:
    std::string caption_;
    bool autoSize_ = true;
};
