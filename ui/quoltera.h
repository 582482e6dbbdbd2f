#pragma once

// The program's one window: the dancing figure, the field that sets the pause between frames,
// the timer that drives the dance and the resizer that scales the layout with the window.

#include "Form.h"
#include "FormResizer.h"
#include "Label.h"
#include "SpinEdit.h"
#include "ThreadedTimer.h"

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
};

extern TForm1* Form1;
