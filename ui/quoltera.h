#pragma once

// The program's one window: the dancing figure, the field that sets the pause between frames,
// the timer that drives the dance and the resizer that scales the layout with the window. A
// click on the figure (or a screen reader's press of it), the Pause key or Ctrl+P pauses the
// dance and resumes it; paused, the figure is drawn faded. Ctrl+Q and Ctrl+W close the window.

#include "Color.h"
#include "Form.h"
#include "FormResizer.h"
#include "Keys.h"
#include "Label.h"
#include "SpinEdit.h"
#include "ThreadedTimer.h"

#include <string>

class TForm1 : public TForm {
public:
    explicit TForm1(TOwner AOwner);

    TLabel* Label1 = nullptr;
    TSpinEdit* SpinEdit1 = nullptr;
    TThreadedTimer* ThreadedTimer1 = nullptr;
    TLabel* Label2 = nullptr;
    TFormResizer* FormResizer1 = nullptr;

    void FormCreate(TObject* Sender);
    void SpinEdit1Change(TObject* Sender);
    void FormResize(TObject* Sender);
    void ThreadedTimer1Timer(TObject* Sender);
    void Label1Click(TObject* Sender);
    void FormKeyDown(TObject* Sender, TKey& Key, TShiftState Shift);

    // Whether the person has paused the dance. The program starts dancing.
    bool Paused() const { return paused_; }

private:
    void TogglePause();

    bool paused_ = false;
    // The figure's look and words while it dances, from the layout, given back on resuming.
    struct TLook {
        TColor color = clWindowText;
        std::string hint, description, clickDescription;
    } dancing_;
};

extern TForm1* Form1;

// The paused figure's colour, for text of colour Text on a window of colour Window (both RGB):
// the text's colour faded toward the window's as far as a contrast of 4.5:1 against it allows,
// or the text's own where that contrast is already less.
TColor PausedColor(TColor Text, TColor Window);
