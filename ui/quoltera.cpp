#include "quoltera.h"

#include "Color.h"
#include "Dance.h"

#include <cstdint>

TForm1* Form1 = nullptr;

namespace {

// How the paused figure says so, in place of what the layout gives it for dancing.
constexpr const char* PausedHint = "Click, or press Pause or Ctrl+P, to resume the dance";
constexpr const char* PausedDescription =
    "dancing figure, paused; click, or press Pause or Ctrl+P, to resume the dance";
constexpr const char* PausedClickDescription = "Resume the dance";

} // namespace

TColor PausedColor(TColor Text, TColor Window) {
    // Faded from the text's colour toward the window's in small steps, as far as the contrast
    // against the window stays at the least that text needs. The steps are fine enough to land
    // within a few hundredths of it.
    constexpr double Contrast = 4.5;
    constexpr int Steps = 256;
    TColor faded = Text;
    for (int step = 1; step <= Steps; ++step) {
        const TColor next = BlendColors(Text, Window, static_cast<double>(step) / Steps);
        if (ContrastRatio(next, Window) < Contrast) {
            break;
        }
        faded = next;
    }
    return faded;
}

TForm1::TForm1(TOwner AOwner) : TForm(AOwner, "TForm1", ":/ui/quoltera.layout") {
    Field("Label1", Label1);
    Field("SpinEdit1", SpinEdit1);
    Field("ThreadedTimer1", ThreadedTimer1);
    Field("Label2", Label2);
    Field("FormResizer1", FormResizer1);
    Handler("FormCreate", &TForm1::FormCreate);
    Handler("SpinEdit1Change", &TForm1::SpinEdit1Change);
    Handler("FormResize", &TForm1::FormResize);
    Handler("ThreadedTimer1Timer", &TForm1::ThreadedTimer1Timer);
    Handler("Label1Click", &TForm1::Label1Click);
    Handler("FormKeyDown", &TForm1::FormKeyDown);
}

void TForm1::FormCreate(TObject* /*Sender*/) {
    ThreadedTimer1->SetEnabled(false);
    SetCaption("Vantrel dancing Quoltera...");
    FormResizer1->RecordLayout();
    FormResizer1->SetResizeFonts(true);
    Label1->Font().SetName("Fixedsys");
    Label1->Font().SetSize(36);
    SpinEdit1->SetMaxValue(5000);
    SpinEdit1->SetMinValue(20);
    SpinEdit1->SetIncrement(10);
    ThreadedTimer1->SetInterval(200);
    SpinEdit1->SetValue(static_cast<int>(ThreadedTimer1->Interval()));
    CurrentFrame = 1;
    // The first frame comes one delay from now; until then the label shows its "X".
    ThreadedTimer1->SetEnabled(true);
}

void TForm1::SpinEdit1Change(TObject* /*Sender*/) {
    // While the user types, the field may read outside its bounds, and that value is the delay:
    // 0 pauses the dance and a negative number waits as its unsigned 32-bit count.
    ThreadedTimer1->SetInterval(static_cast<std::uint32_t>(SpinEdit1->Value()));
}

void TForm1::FormResize(TObject* /*Sender*/) {
    FormResizer1->Rescale();
}

void TForm1::ThreadedTimer1Timer(TObject* /*Sender*/) {
    // Off while the frame is drawn, so the next one comes a full delay after this one is shown.
    ThreadedTimer1->SetEnabled(false);
    Label1->SetCaption(FrameText(CurrentFrame));
    AdvanceFrame();
    ThreadedTimer1->SetEnabled(true);
}

void TForm1::Label1Click(TObject* /*Sender*/) {
    TogglePause();
}

void TForm1::FormKeyDown(TObject* /*Sender*/, TKey& Key, TShiftState Shift) {
    // Ctrl+P for keyboards without a Pause key: neither the desktop nor the delay field uses it,
    // and the field lets such keys pass without a beep, so taking them here changes no typing.
    if (Key == VK_PAUSE || (Key == 'P' && Shift == ssCtrl)) {
        TogglePause();
        Key = 0;
    } else if ((Key == 'Q' || Key == 'W') && Shift == ssCtrl) {
        // The keys that close a window in every desktop program, the same way as its close
        // button: the program ends in order, with exit code 0.
        Key = 0;
        Close();
    }
}

void TForm1::TogglePause() {
    paused_ = !paused_;
    // Off, the timer drops a tick already on its way and its thread waits without a deadline, so
    // the frame on screen stays and a paused window costs nothing. On again, the next frame comes
    // one full delay from now, at the delay the field holds, typed meanwhile or not.
    ThreadedTimer1->SetEnabled(!paused_);
    // Paused, the figure looks it: faded, in its place and size, still readable; its tooltip, its
    // description and its press say what a click does now. Screen readers hear of it once,
    // through the description; the name stays.
    if (paused_) {
        dancing_ = {Label1->Font().Color(), Label1->Hint(), Label1->AccessibleDescription(),
                    Label1->AccessibleClickDescription()};
        Label1->Font().SetColor(PausedColor(ColorToRGB(dancing_.color), ColorToRGB(Color())));
        Label1->SetHint(PausedHint);
        Label1->SetAccessibleDescription(PausedDescription);
        Label1->SetAccessibleClickDescription(PausedClickDescription);
    } else {
        Label1->Font().SetColor(dancing_.color);
        Label1->SetHint(dancing_.hint);
        Label1->SetAccessibleDescription(dancing_.description);
        Label1->SetAccessibleClickDescription(dancing_.clickDescription);
    }
    // A change of description is told to a screen reader only about the object that has the
    // focus, which the figure never has: the form says it out loud instead.
    Announce(paused_ ? "Dance paused" : "Dance resumed");
}
