/*
 * A test form that hands TForm the path in LayoutResource and registers, by name, three control
 * pointers and five handlers. The handlers only count calls or keep the last key, so tests can
 * check which events fired. Both statics are shared by every instance, so a test sets them before
 * constructing the form it means them for.
 */
#pragma once

// A form class for tests: the fields and handlers that fixtures/test_form.layout binds.

#include "Form.h"
#include "Label.h"
#include "SpinEdit.h"

#include <string>

class TTestForm : public TForm {
public:
    explicit TTestForm(TOwner AOwner) : TForm(AOwner, "TTestForm", LayoutResource) {
        Field("Label1", Label1);
        Field("Edit1", Edit1);
        Field("Label2", Label2);
        Handler("FormCreate", &TTestForm::FormCreate);
        Handler("FormResize", &TTestForm::FormResize);
        Handler("Edit1Change", &TTestForm::Edit1Change);
        Handler("Label1Click", &TTestForm::Label1Click);
        Handler("FormKeyDown", &TTestForm::FormKeyDown);
    }

    TLabel* Label1 = nullptr;
    TSpinEdit* Edit1 = nullptr;
    TLabel* Label2 = nullptr;

    void FormCreate(TObject*) {
        ++creates;
        // Records whether the form was already visible when the create handler ran.
        visibleAtCreate = Visible();
        if (onCreate) {
            onCreate(this);
        }
    }
    void FormResize(TObject*) { ++resizes; }
    void Edit1Change(TObject*) { ++changes; }
    void Label1Click(TObject*) { ++clicks; }
    void FormKeyDown(TObject*, TKey& Key, TShiftState) { lastKey = Key; }

    int creates = 0;
    int resizes = 0;
    int changes = 0;
    int clicks = 0;
    TKey lastKey = 0;
    bool visibleAtCreate = true;

    // What the next TTestForm loads, and what its FormCreate also does.
    static inline std::string LayoutResource = FIXTURES_DIR "/test_form.layout";
    // Empty by default, so FormCreate skips the call.
    static inline std::function<void(TTestForm*)> onCreate;
};
