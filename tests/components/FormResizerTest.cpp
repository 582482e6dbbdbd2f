/*
 * Tests the form resizer on a live form. The fixture builds a 164 x 299 form holding two labels, a
 * spin edit, a plain component and the resizer, shows it, and waits for the window to take that
 * size. A test sets the resizer's options and records the layout through Record, changes the
 * form's size through ResizeTo, and compares snapshots of each control's place, size and font.
 * Expected places come from ScaleControl, so these tests check that the resizer records each
 * control and applies that function's answers, while the arithmetic itself is covered elsewhere.
 * Other tests cover owner refusals, freed controls, the post-resize event and settings read from a
 * layout text.
 */
#include "FormResizer.h"

#include "AllClasses.h"
#include "Component.h"
#include "Control.h"
#include "Exception.h"
#include "Form.h"
#include "Label.h"
#include "Layout.h"
#include "QtTestSupport.h"
#include "SpinEdit.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Compared whole with the defaulted ==, so one expectation checks position, size and font
// together.
struct Snapshot {
    int left, top, width, height, font;
    bool operator==(const Snapshot&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a Snapshot in
// failure messages.
void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "{" << s.left << ", " << s.top << ", " << s.width << " x " << s.height << ", " << s.font
        << " pt}";
}

Snapshot Of(const TControl& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height(), c.Font().Size()};
}

struct Size {
    int width, height;
};

// The main window's arrangement: a figure label sized to its text in a large font, a caption
// label and a spin edit in the form's font, and a non-visual component beside them.
class FormResizerTest : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr, "TForm", "");
        form->SetSize(164, 299);
        // Bounds first, then caption and font, as the layout gives them: the labels are
        // recorded fitting their text.
        figure = TComponent::Create<TLabel>(*form);
        figure->SetBounds(24, 8, 32, 60);
        figure->SetCaption("X");
        figure->Font().SetName("Fixedsys");
        figure->Font().SetSize(36);
        caption = TComponent::Create<TLabel>(*form);
        caption->SetBounds(16, 208, 52, 13);
        caption->SetCaption("Delay (ms):");
        spin = TComponent::Create<TSpinEdit>(*form);
        spin->SetBounds(16, 224, 73, 22);
        TComponent::Create<TComponent>(*form);
        resizer = TComponent::Create<TFormResizer>(*form);
        form->Show();
        // The record made later takes the form's size as it stands, so the test waits until the
        // window really is 164 x 299 before going on.
        ASSERT_TRUE(WaitUntil([&] { return form->Width() == 164 && form->Height() == 299; }));
    }

    // The settings are applied before RecordLayout because the record keeps the ones in force at
    // that moment; later changes do not reach it. The stored snapshots follow the order of
    // Snapshots: figure, caption, spin.
    void Record(bool fonts = true, int minFont = 8, int maxFont = 500) {
        resizer->SetResizeFonts(fonts);
        resizer->SetMinFontSize(minFont);
        resizer->SetMaxFontSize(maxFont);
        resizer->RecordLayout();
        recorded = Snapshots();
    }

    // The window takes the new size asynchronously, so this waits for it and only then calls
    // Rescale, which therefore sees the new outer size.
    void ResizeTo(Size size) {
        form->SetSize(size.width, size.height);
        ASSERT_TRUE(WaitUntil([&] {
            return form->Width() == size.width && form->Height() == size.height;
        })) << "form did not take "
            << size.width << " x " << size.height;
        resizer->Rescale();
    }

    // Indices 0, 1 and 2 (figure, caption, spin) are relied on by the tests through recorded[i].
    std::vector<Snapshot> Snapshots() const { return {Of(*figure), Of(*caption), Of(*spin)}; }

    // An auto-sized label fits its text when sizing it to its text again changes nothing.
    static bool FitsItsText(TLabel& label) {
        const Snapshot before = Of(label);
        label.AdjustBounds();
        return Of(label) == before;
    }

    std::unique_ptr<TForm> form;
    TLabel* figure = nullptr;
    TLabel* caption = nullptr;
    TSpinEdit* spin = nullptr;
    TFormResizer* resizer = nullptr;
    std::vector<Snapshot> recorded;
};

// Double and half height, width-only changes, a mix of both, and 163 x 300, which is one pixel off
// the recorded size on each axis.
const Size Sizes[] = {{164, 598}, {164, 150}, {328, 598}, {82, 150},
                      {500, 120}, {164, 897}, {163, 300}};

TEST_F(FormResizerTest, Defaults_FontsOffLimits8To48MinSizeOff) {
    EXPECT_FALSE(resizer->ResizeFonts());
    EXPECT_EQ(resizer->MinFontSize(), 8);
    EXPECT_EQ(resizer->MaxFontSize(), 48);
    EXPECT_FALSE(resizer->EnforceMinSize());
}

// The numbers are ResizeMath's; here, that every control is recorded as it stood and placed for
// the form's outer size: all bounds of the spin edit, the place and font of each label (whose
// size then follows its text).
TEST_F(FormResizerTest, Resize_PlacesEveryControlAsItsRecordScales) {
    Record();
    for (const Size& size : Sizes) {
        ResizeTo(size);
        const std::vector<Snapshot> now = Snapshots();
        for (std::size_t i = 0; i < now.size(); ++i) {
            const Snapshot& then = recorded[i];
            // The record is rebuilt from the recorded snapshot. The fifth value is true only for
            // the two labels, and for such records ScaleControl leaves the width to the label's
            // text, so width and height are compared only for the spin edit.
            TControlRecord record{then.left, then.top, then.width, then.height,
                                  i < 2,     false,    true,       then.font};
            // Matches the settings Record() passed to the resizer: fonts resized, maximum 500.
            record.ResizeFonts = true;
            record.MaxFontSize = 500;
            // For example, the spin edit at 164 x 598 gets top 224 * 598 / 299 = 448, height 44
            // and font 16.
            const auto place = ScaleControl(record, {164, 299}, {size.width, size.height});
            ASSERT_TRUE(place.has_value());
            const std::string where = "control " + std::to_string(i) + " at " +
                                      std::to_string(size.width) + " x " +
                                      std::to_string(size.height);
            EXPECT_EQ(now[i].left, place->Left) << where;
            EXPECT_EQ(now[i].top, place->Top) << where;
            EXPECT_EQ(now[i].font, place->FontSize) << where;
            if (i == 2) {
                EXPECT_EQ(now[i].width, place->Width) << where;
                EXPECT_EQ(now[i].height, place->Height) << where;
            }
        }
    }
}

// Each rescale works from the record rather than from the current bounds, so coming back to 164 x
// 299 must give the recorded values exactly, with no rounding carried over from earlier sizes.
TEST_F(FormResizerTest, ResizeThenRecordedSize_RestoresEveryControlExactly) {
    Record();
    for (const Size& size : Sizes) {
        ResizeTo(size);
        ResizeTo({164, 299});
        EXPECT_EQ(Snapshots(), recorded) << "after " << size.width << " x " << size.height;
    }
    // Many resizes in a row, then back: nothing accumulates.
    for (int round = 0; round < 3; ++round) {
        for (const Size& size : Sizes) {
            ResizeTo(size);
        }
    }
    ResizeTo({164, 299});
    EXPECT_EQ(Snapshots(), recorded);
}

TEST_F(FormResizerTest, AutoSizedLabel_FitsItsTextAfterEveryResize) {
    Record();
    for (const Size& size : Sizes) {
        ResizeTo(size);
        EXPECT_TRUE(FitsItsText(*figure)) << "at " << size.width << " x " << size.height;
        EXPECT_TRUE(FitsItsText(*caption)) << "at " << size.width << " x " << size.height;
        EXPECT_TRUE(figure->AutoSize());
        EXPECT_TRUE(caption->AutoSize());
    }
    // At double height the figure's font goes from 36 to 72 points, so the label sized to its text
    // must be larger than its recorded 32 x 60.
    ResizeTo({164, 598});
    EXPECT_GT(figure->Width(), recorded[0].width);
    EXPECT_GT(figure->Height(), recorded[0].height);
    ResizeTo({164, 150});
    EXPECT_LT(figure->Width(), recorded[0].width);
    EXPECT_LT(figure->Height(), recorded[0].height);
}

TEST_F(FormResizerTest, CaptionChangedAfterRecording_LabelStillFitsAtRecordedSize) {
    Record();
    // The \r breaks make the caption three lines, so the auto-sized label grows taller than
    // recorded; at the recorded size it must keep fitting this text rather than return to the
    // recorded height of 60.
    figure->SetCaption(" o \r/|\\\r/ \\");
    const Snapshot threeLines = Of(*figure);
    ASSERT_GT(threeLines.height, recorded[0].height);
    ResizeTo({328, 598});
    ResizeTo({164, 299});
    EXPECT_EQ(Of(*figure), threeLines);
}

TEST_F(FormResizerTest, LabelNotAutoSized_WidthNotScaledAndSettingKept) {
    caption->SetAutoSize(false);
    caption->SetBounds(16, 208, 150, 13);
    Record();
    ResizeTo({328, 598});
    EXPECT_FALSE(caption->AutoSize());
    // Position still scales: 16 * 2 = 32 and 208 * 2 = 416 at 328 x 598.
    EXPECT_EQ(caption->Left(), 32);
    EXPECT_EQ(caption->Top(), 416);
    // Scaled like the form, the width would be 150 * 2 = 300.
    EXPECT_NE(caption->Width(), 300) << "a label's width follows its text, not the form";
    EXPECT_TRUE(FitsItsText(*caption)) << "sized to its text once after scaling";
    caption->SetWidth(140);
    ResizeTo({164, 299});
    // At the recorded size the position and font come back, but the width set by hand to 140
    // stays.
    EXPECT_EQ(Of(*caption), (Snapshot{16, 208, 140, 13, recorded[1].font}))
        << "at the recorded size a label keeps the width it has";
    EXPECT_FALSE(caption->AutoSize());
}

TEST_F(FormResizerTest, OnPostResize_RaisedAfterEachRescaleWithResizerAsSender) {
    std::vector<TObject*> senders;
    std::vector<int> spinTops;
    resizer->OnPostResize = [&](TObject* sender) {
        senders.push_back(sender);
        spinTops.push_back(spin->Top());
    };
    Record();
    ResizeTo({164, 598});
    ResizeTo({164, 299});
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0], resizer);
    EXPECT_EQ(senders[1], resizer);
    // The handler reads the spin edit's top as it runs: 448 at double height, then 224 again,
    // which shows the controls had already moved.
    EXPECT_EQ(spinTops, (std::vector<int>{448, 224})) << "raised after the controls moved";
}

// With no record, Rescale moves nothing and raises no event, even with fonts turned on.
TEST_F(FormResizerTest, RescaleBeforeRecording_ChangesNothing) {
    int posts = 0;
    resizer->OnPostResize = [&](TObject*) { ++posts; };
    resizer->SetResizeFonts(true);
    const std::vector<Snapshot> before = Snapshots();
    ResizeTo({328, 598});
    EXPECT_EQ(Snapshots(), before);
    EXPECT_EQ(posts, 0);
}

TEST_F(FormResizerTest, RecordLayout_SecondCallDoesNothing) {
    Record();
    // The spin edit is moved and the form resized between the two calls; if the second call had
    // recorded, the return to 164 x 299 would not bring back the first record.
    spin->SetBounds(40, 40, 40, 40);
    form->SetSize(200, 200);
    ASSERT_TRUE(WaitUntil([&] { return form->Width() == 200 && form->Height() == 200; }));
    resizer->RecordLayout();
    ResizeTo({164, 299});
    EXPECT_EQ(Of(*spin), recorded[2]);
}

TEST_F(FormResizerTest, SettingsChangedAfterRecording_RecordKeepsTheOldOnes) {
    // Fonts off when recording. Turning them on afterwards leaves the figure at 36 and the spin
    // edit at 8, while bounds still scale (224 doubles to 448).
    Record(false, 8, 48);
    resizer->SetResizeFonts(true);
    ResizeTo({164, 598});
    EXPECT_EQ(figure->Font().Size(), 36);
    EXPECT_EQ(spin->Font().Size(), 8);
    EXPECT_EQ(spin->Top(), 448) << "bounds scale without fonts";
}

TEST_F(FormResizerTest, FontLimits_AsRecorded_HoldBothWays) {
    // At 598 height: the figure's 36 * 2 = 72 is capped at 48, and the spin edit's 8 * 2 = 16 is
    // within limits. At 150 height: 36 * 150 / 299 ≈ 18.06 gives 18, and 8 * 150 / 299 ≈ 4.01 is
    // raised to the minimum of 12.
    Record(true, 12, 48);
    ResizeTo({164, 598});
    EXPECT_EQ(figure->Font().Size(), 48);
    EXPECT_EQ(spin->Font().Size(), 16);
    ResizeTo({164, 150});
    EXPECT_EQ(figure->Font().Size(), 18);
    EXPECT_EQ(spin->Font().Size(), 12);
}

// A font has at least one point: limits below it are held there, and so is every scaled font.
TEST_F(FormResizerTest, FontLimitsBelowOne_AreHeldAtOne) {
    // Both limits are raised to 1, so every scaled font becomes 1 point whatever the ratio.
    Record(true, -3, 0);
    EXPECT_EQ(resizer->MinFontSize(), 1);
    EXPECT_EQ(resizer->MaxFontSize(), 1);
    ResizeTo({164, 598});
    EXPECT_EQ(figure->Font().Size(), 1);
    EXPECT_EQ(caption->Font().Size(), 1);
    EXPECT_EQ(spin->Font().Size(), 1);
}

TEST_F(FormResizerTest, ControlFillingTheForm_LeftToTheForm) {
    auto* filler = TComponent::Create<TSpinEdit>(*form);
    // Aligned to the client area, the control is placed by the form's alignment; the resizer
    // changes neither its bounds nor its font.
    filler->SetAlign(TAlign::alClient);
    Record();
    const int font = filler->Font().Size();
    ResizeTo({328, 598});
    EXPECT_EQ(filler->Font().Size(), font);
    EXPECT_EQ(Of(*filler), (Snapshot{0, 0, form->ClientWidth(), form->ClientHeight(), font}));
}

// A label that always lives in the same storage, so that the one made after another is freed
// gets the freed one's address, as an allocator may hand it out again (and, under
// AddressSanitizer's quarantine, would not).
class TSameAddressLabel : public TLabel {
public:
    using TLabel::TLabel;
    // Every instance uses the one static buffer, so a label made after another is freed gets the
    // same address. A class larger than the buffer gets bad_alloc instead.
    static void* operator new(std::size_t Size) {
        if (Size > sizeof(storage)) {
            throw std::bad_alloc();
        }
        return storage;
    }
    // Nothing to release, since the storage is static.
    static void operator delete(void*) {}

private:
    alignas(std::max_align_t) static inline std::byte storage[4096];
};

TEST_F(FormResizerTest, ControlFreedAfterRecording_ItsRecordGoesWithIt) {
    auto* freed = TComponent::Create<TSameAddressLabel>(*form);
    freed->SetAutoSize(false);
    freed->SetBounds(16, 100, 73, 22);
    Record();
    // Only the address is kept, as an integer, for comparison after the label is freed.
    const auto freedAt = reinterpret_cast<std::uintptr_t>(freed);
    freed->Free();
    spin->Free();
    spin = nullptr;

    auto* newcomer = TComponent::Create<TSameAddressLabel>(*form);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(newcomer), freedAt);
    newcomer->SetAutoSize(false);
    newcomer->SetBounds(100, 10, 30, 30);
    ResizeTo({328, 598});
    // A record still keyed by the old address would move this label to 200, 20, 60, 60.
    EXPECT_EQ(Of(*newcomer), (Snapshot{100, 10, 30, 30, 8})) << "not recorded, so left alone";
    // The remaining controls still rescale after two of the recorded ones were freed: the figure's
    // 36 doubles to 72 and the caption's top 208 to 416.
    EXPECT_EQ(figure->Font().Size(), 72);
    EXPECT_EQ(caption->Top(), 416);
}

TEST_F(FormResizerTest, EnforceMinSize_KeepsFormAtLeastRecordedSizeWhileOn) {
    resizer->SetEnforceMinSize(true);
    Record();
    // The resizer undoes the shrink, so the form comes back to its recorded 164 x 299; growing is
    // not limited.
    form->SetSize(100, 150);
    ASSERT_TRUE(WaitUntil([&] { return form->Width() == 164 && form->Height() == 299; }));
    ResizeTo({328, 598});
    resizer->SetEnforceMinSize(false);
    // With the option off, the shrink holds, which ResizeTo's own wait asserts.
    ResizeTo({100, 150});
}

TEST(FormResizerOwner, NotAForm_ThrowsWithExactMessage) {
    auto form = std::make_unique<TForm>(nullptr, "TForm", "");
    TComponent plain(nullptr);
    TLabel* label = TComponent::Create<TLabel>(*form);
    // Made for an owner, or for none.
    const auto create = [](TComponent* owner) {
        if (owner) {
            TComponent::Create<TFormResizer>(*owner);
        } else {
            TFormResizer resizer(nullptr);
        }
    };
    struct Owner {
        std::string name;
        TComponent* owner;
        std::string message;
    };
    const Owner owners[] = {
        {"none", nullptr, "TFormResizer created without an owner"},
        {"plain component", &plain, "TFormResizer owner must be a panel or form"},
        {"label", label, "TFormResizer owner must be a panel or form"},
    };
    for (const Owner& o : owners) {
        try {
            create(o.owner);
            ADD_FAILURE() << o.name << ": no exception";
        } catch (const EResizerException& e) {
            EXPECT_EQ(std::string(e.what()), o.message) << o.name;
        }
    }
    // A refused resizer is not left behind among the owner's components.
    EXPECT_EQ(plain.ComponentCount(), 0) << "a refused resizer is not kept";
    EXPECT_EQ(label->ComponentCount(), 0) << "a refused resizer is not kept";
    EXPECT_NO_THROW(TComponent::Create<TFormResizer>(*form));
}

// The resizer's refusals reach a caller that knows only the library's root of failures.
TEST(FormResizerOwner, Refused_CaughtAsTheLibrarysException) {
    try {
        TFormResizer resizer(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "TFormResizer created without an owner");
    }
}

class TResizerForm : public TForm {
public:
    // Field and Handler register the names that the layout text uses, so ReadLayout can store the
    // created resizer in FormResizer1 and bind OnPostResize to the member function.
    TResizerForm() : TForm(nullptr, "TResizerForm", "") {
        Field("FormResizer1", FormResizer1);
        Handler("FormResizer1PostResize", &TResizerForm::FormResizer1PostResize);
    }
    void FormResizer1PostResize(TObject*) { ++posts; }

    TFormResizer* FormResizer1 = nullptr;
    int posts = 0;
};

TEST(FormResizerLayout, ReadsEverySetting) {
    TResizerForm form;
    ReadLayout(form, AllClasses(), "resizer.layout",
               "object Form1: TResizerForm\n"
               "  object FormResizer1: TFormResizer\n"
               "    ResizeFonts = True\n"
               "    MinFontSize = 9\n"
               "    MaxFontSize = 500\n"
               "    EnforceMinSize = True\n"
               "    OnPostResize = FormResizer1PostResize\n"
               "  end\n"
               "end\n");
    ASSERT_NE(form.FormResizer1, nullptr);
    EXPECT_TRUE(form.FormResizer1->ResizeFonts());
    EXPECT_EQ(form.FormResizer1->MinFontSize(), 9);
    EXPECT_EQ(form.FormResizer1->MaxFontSize(), 500);
    EXPECT_TRUE(form.FormResizer1->EnforceMinSize());
    form.FormResizer1->RecordLayout();
    form.FormResizer1->Rescale();
    // One Rescale after recording raises the event once, through the handler bound by name in the
    // layout.
    EXPECT_EQ(form.posts, 1);
}

} // namespace
