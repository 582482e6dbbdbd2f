#pragma once

// A top-level window built from a layout description. The program's own form class derives from
// TForm and publishes its fields and handlers by name in its constructor; whoever creates the
// form reads the layout into them (the application, in TApplication::CreateForm).
//
// Width and Height are the outer size, frame included. The frame a window manager adds is known
// only once the window is shown; the client area is then sized so that the outer size stays what
// the program asked for, and so again whenever the frame changes while the window stays in the
// normal state. Maximised, full screen or minimised, the window has the size the window manager
// gives it, and OnResize tells of each change.

#include "Component.h"
#include "Font.h"
#include "Keys.h"
#include "Published.h"

#include <memory>
#include <string>

struct TFormImpl; // the platform's side of a form, private to the class library
class TControl;

enum class TPosition { poDesigned, poScreenCenter };

class TForm : public TComponent {
public:
    // ClassName is the class the layout's root object must name; LayoutResource the layout's
    // resource path.
    TForm(TOwner AOwner, std::string ClassName, std::string LayoutResource);
    ~TForm() override;

    const std::string& ClassName() const { return className_; }
    const std::string& LayoutResource() const { return layoutResource_; }
    // The fields and handlers the form's class publishes for its layout to bind.
    const TPublished& Published() const { return published_; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string ACaption);

    TColor Color() const { return color_; }
    void SetColor(TColor AColor);

    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }

    // The window's icon: an image, or a folder of images of one picture at several sizes from
    // which the desktop picks the size it shows. Throws Exception, keeping the icon
    // it had, when any file there is not an image or there is none.
    const std::string& Icon() const { return icon_; }
    void SetIcon(std::string AIcon);

    TPosition Position() const { return position_; }
    void SetPosition(TPosition APosition) { position_ = APosition; }

    // The pixels per inch the layout was made at: the point sizes of the form's font and of its
    // controls' fonts convert at it.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int APixelsPerInch);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetWidth(int AWidth) { SetSize(AWidth, Height()); }
    void SetHeight(int AHeight) { SetSize(Width(), AHeight); }
    void SetSize(int AWidth, int AHeight);
    int ClientWidth() const;
    int ClientHeight() const;

    // The smallest outer size the user may give the window; 0 for no limit.
    void SetMinimumSize(int AWidth, int AHeight);

    bool Visible() const;
    void Show();
    void Close();

    // Has a screen reader say AText once, wherever the keyboard focus is in the form, without
    // moving it: for a change the person did not move the focus to, such as a state that the
    // window shows only by its looks.
    void Announce(const std::string& AText);

    // On: every key pressed in the form reaches OnKeyDown first, also while a control has the
    // keyboard focus, before that control sees it. Off (the default): only keys pressed while
    // no control has the focus.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool AKeyPreview) { keyPreview_ = AKeyPreview; }

    // After the layout is loaded, before the form is first shown.
    TNotifyEvent OnCreate;
    // On every change of size once the form is created.
    TNotifyEvent OnResize;
    // A key pressed in the form (see KeyPreview); a handler that sets Key to 0 consumes it, and
    // no control sees it. Keys without a virtual key code in Keys.h are not reported.
    TKeyEvent OnKeyDown;

    // Raises OnCreate, once: whoever creates the form calls it when the form is whole.
    void DoCreate();

protected:
    template <class T>
    void Field(const std::string& Name, T*& Reference) {
        published_.Field(Name, Reference);
    }

    // Publishes Method, a handler of this form's class F, for the events of its signature.
    template <class F, class... Args>
    void Handler(const std::string& Name, void (F::*Method)(Args...)) {
        published_.Handler(Name, std::function<void(Args...)>([this, Method](Args... args) {
                               (static_cast<F*>(this)->*Method)(std::forward<Args>(args)...);
                           }));
    }

private:
    friend TFormImpl& ImplOf(const TForm& Form);

    // From the form's window: its size changed (client area or frame); the user closed it; a key
    // went down, aimed at a control (ForControl) or at the form itself, which a handler consumed
    // when this returns true.
    void Resized();
    void Closed();
    bool KeyDown(TKey Key, TShiftState Shift, bool ForControl);

    void FontChanged();
    void AlignControls();
    void FocusFirstControl();

    std::unique_ptr<TFormImpl> impl_;
    std::string className_;
    std::string layoutResource_;
    std::string caption_;
    std::string icon_;
    TColor color_ = clBtnFace;
    TFont font_;
    TPosition position_ = TPosition::poDesigned;
    int pixelsPerInch_ = TFont::DesignPixelsPerInch;
    bool created_ = false;
    bool keyPreview_ = false;
    TPublished published_;
};
