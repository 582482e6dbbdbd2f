/*
 * Reads layout texts into a TTestForm through ReadLayout, using the registry LibraryClasses
 * builds, and checks the form that results. Each test makes a fresh form, reads a layout from the
 * fixture file or an inline string under a resource name, then checks properties, fields, bound
 * handlers or the ELayoutError thrown. The Broken table gives one row per malformed layout, and
 * each row must name the resource, the line and the offending word. The SizedWhileRead table
 * compares a label read from a layout with one set property by property. Handlers bound while
 * reading must not run until the whole form has been read.
 */
#include "Layout.h"

#include "ControlImpl.h"
#include "Exception.h"
#include "LibraryClasses.h"
#include "TestForm.h"

#include <QFile>
#include <QRect>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

TEST(Layout, CrLfLineEnds_ReadAsLf) {
    // FIXTURES_DIR is joined to the file name by string-literal concatenation, so it must expand
    // to a string literal; the file is read whole, with its own line ends.
    QFile fixture(FIXTURES_DIR "/test_form.layout");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const std::string lf = fixture.readAll().toStdString();
    std::string crlf;
    // Every LF becomes CR LF and every other byte is copied, so a line "end\n" arrives as
    // "end\r\n"; the two texts then differ only in their line ends.
    for (const char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    TTestForm viaLf(nullptr);
    // Both reads take the text directly under their own resource names, so any difference between
    // the two forms comes from the CR bytes alone.
    ReadLayout(viaLf, LibraryClasses(), "lf.layout", lf);
    TTestForm viaCrLf(nullptr);
    ReadLayout(viaCrLf, LibraryClasses(), "crlf.layout", crlf);

    EXPECT_EQ(viaCrLf.Caption(), viaLf.Caption());
    EXPECT_EQ(viaCrLf.Width(), viaLf.Width());
    EXPECT_EQ(viaCrLf.Font().Name(), viaLf.Font().Name());
    // ASSERT rather than EXPECT, because the lines after it dereference Label1.
    ASSERT_NE(viaCrLf.Label1, nullptr);
    // Checked against a literal as well, so the test cannot pass when both reads give the same
    // wrong caption.
    EXPECT_EQ(viaCrLf.Label1->Caption(), "It's");
    EXPECT_EQ(viaCrLf.Label2->Caption(), viaLf.Label2->Caption());
    EXPECT_EQ(viaCrLf.Edit1->Text(), viaLf.Edit1->Text());
    // Writing a value after the read fires OnChange; one call shows that the handler named in the
    // CRLF layout was bound.
    viaCrLf.Edit1->SetValue(300);
    EXPECT_EQ(viaCrLf.changes, 1) << "its handler is bound";
}

TEST(Layout, EventsWhileReading_ReachNoHandlerUntilTheFormIsWhole) {
    // OnChange is bound before Value is set: the handler might use a field that a later object
    // fills, so it must not run yet.
    TTestForm form(nullptr);
    ReadLayout(form, LibraryClasses(), "events.layout",
               "object F: TTestForm\n  object Edit1: TSpinEdit\n    OnChange = Edit1Change\n"
               "    Value = 300\n  end\nend\n");
    // The value took effect during the read, yet the read counted no change, so that set reached
    // no handler.
    EXPECT_EQ(form.Edit1->Text(), "300");
    EXPECT_EQ(form.changes, 0);
    // Once ReadLayout has returned, the same handler runs; 310 differs from 300, so it counts one
    // call.
    form.Edit1->SetValue(310);
    EXPECT_EQ(form.changes, 1);
}

// One row of the error table: a layout text, and where and what the ELayoutError must point at.
struct BrokenLayout {
    const char* name;
    const char* text;
    // Counted from 1. For an unterminated block it is the line where the unclosed object opens,
    // and for the blank-line text of the Empty row it is 2.
    int line;
    // The exact token the error quotes: a string value keeps its quotes, as in 'wide', and a
    // malformed object line gives all that follows object, as in Label1 TLabel.
    const char* word;
    const char* message = nullptr; // when given, the whole message
};

// Row names become test names. A given message follows resource:line: 'word': detail, and for an
// unknown name it offers the nearest known one, so Captoin gives Caption. The Empty row's message
// quotes no word.
const BrokenLayout Broken[] = {
    {"UnknownClass", "object F: TTestForm\n  object Label1: TLabl\n  end\nend", 2, "TLabl",
     "broken.layout:2: 'TLabl': unknown class; the nearest known one is TLabel"},
    {"UnknownProperty", "object F: TTestForm\n  Captoin = 'x'\nend", 2, "Captoin",
     "broken.layout:2: 'Captoin': unknown property of TForm; the nearest known one is Caption"},
    {"UnknownPropertyOfControl",
     "object F: TTestForm\n  object Label1: TLabel\n    autosize = False\n  end\nend", 3,
     "autosize",
     "broken.layout:3: 'autosize': unknown property of TLabel; the nearest known one is AutoSize"},
    {"UnknownNestedProperty", "object F: TTestForm\n  Font.Wobble = 1\nend", 2, "Font.Wobble"},
    {"StringForInteger", "object F: TTestForm\n  Width = 'wide'\nend", 2, "'wide'",
     "broken.layout:2: 'wide': Width: expected an integer"},
    {"HexInteger", "object F: TTestForm\n  Width = $A4\nend", 2, "$A4",
     "broken.layout:2: '$A4': Width: expected an integer, a 'string', a name or []"},
    {"CharacterCode", "object F: TTestForm\n  Caption = #65\nend", 2, "#65"},
    {"TextAfterTheString", "object F: TTestForm\n  Caption = 'a'#13\nend", 2, "'a'#13",
     "broken.layout:2: 'a'#13: Caption: expected nothing after the closing quote"},
    {"SetNotEmpty", "object F: TTestForm\n  Font.Style = [fsBold]\nend", 2, "[fsBold]",
     "broken.layout:2: '[fsBold]': Font.Style: a set can only be empty: []"},
    {"ObjectInsideALabel",
     "object F: TTestForm\n  object Label1: TLabel\n    object Label2: TLabel\n    end\n  "
     "end\nend",
     3, "Label2",
     "broken.layout:3: 'Label2': is inside Label1, a TLabel, which cannot hold other objects; "
     "only the form can"},
    {"ObjectInsideASpinEdit",
     "object F: TTestForm\n  object Edit1: TSpinEdit\n    object Label1: TLabel\n    end\n  "
     "end\nend",
     3, "Label1"},
    {"IntegerTooBig", "object F: TTestForm\n  Width = 99999999999\nend", 2, "99999999999"},
    {"UnknownIdentifier", "object F: TTestForm\n  Position = poNowhere\nend", 2, "poNowhere"},
    {"UnclosedString", "object F: TTestForm\n  Caption = 'abc\nend", 2, "'abc"},
    {"UnknownField", "object F: TTestForm\n  object Nowhere: TLabel\n  end\nend", 2, "Nowhere"},
    {"FieldOfAnotherClass", "object F: TTestForm\n  object Edit1: TLabel\n  end\nend", 2, "Edit1"},
    {"UnknownHandler", "object F: TTestForm\n  OnCreate = NoSuchHandler\nend", 2, "NoSuchHandler"},
    {"UnknownKeyHandler", "object F: TTestForm\n  OnKeyDown = NoSuchHandler\nend", 2,
     "NoSuchHandler",
     "broken.layout:2: 'NoSuchHandler': OnKeyDown: TTestForm has no handler NoSuchHandler"},
    {"KeyHandlerForAnEvent", "object F: TTestForm\n  OnCreate = FormKeyDown\nend", 2, "FormKeyDown",
     "broken.layout:2: 'FormKeyDown': OnCreate: TTestForm's handler FormKeyDown takes a key"},
    {"EventHandlerForKeys", "object F: TTestForm\n  OnKeyDown = FormCreate\nend", 2, "FormCreate",
     "broken.layout:2: 'FormCreate': OnKeyDown: TTestForm's handler FormCreate takes no key"},
    {"NameUsedTwice",
     "object F: TTestForm\n  object Label1: TLabel\n  end\n  object Label1: TLabel\n  end\nend", 4,
     "Label1"},
    {"MalformedLine", "object F: TTestForm\n  Width 300\nend", 2, "Width"},
    {"MalformedObject", "object F: TTestForm\n  object Label1 TLabel\n  end\nend", 2,
     "Label1 TLabel"},
    {"UnterminatedBlock", "object F: TTestForm\n  object Label1: TLabel\n    Left = 1\n", 2,
     "Label1"},
    {"EndWithoutObject", "end", 1, "end"},
    {"TextAfterTheForm", "object F: TTestForm\nend\nend", 3, "end"},
    {"RootOfAnotherClass", "object F: TOtherForm\nend", 1, "TOtherForm"},
    {"NotCreatable", "object F: TTestForm\n  object Label1: TForm\n  end\nend", 2, "TForm"},
    {"IconNotAnImage", "object F: TTestForm\n  Icon = 'nowhere.png'\nend", 2, "'nowhere.png'"},
    {"UnknownFocusControl",
     "object F: TTestForm\n  object Label1: TLabel\n    FocusControl = Nowhere\n  end\nend", 3,
     "Nowhere", "broken.layout:3: 'Nowhere': FocusControl: the form has no control Nowhere"},
    {"Empty", "\n\n", 2, "", "broken.layout:2: there is no object"},
};

TEST(Layout, FocusControl_MayNameAControlFurtherDown) {
    TTestForm form(nullptr);
    // Label1 names Edit1 two lines before Edit1 is declared, so the reader must resolve that name
    // once the later object exists.
    ReadLayout(form, LibraryClasses(), "forward.layout",
               "object F: TTestForm\n"
               "  object Label1: TLabel\n"
               "    FocusControl = Edit1\n"
               "  end\n"
               "  object Edit1: TSpinEdit\n"
               "  end\n"
               "end\n");
    // ASSERT, because the next line dereferences Label1.
    ASSERT_NE(form.Label1, nullptr);
    EXPECT_EQ(form.Label1->FocusControl(), form.Edit1);
}

TEST(Layout, HintsAccessibleNamesAndClicks_ReadAsWritten) {
    TTestForm form(nullptr);
    ReadLayout(form, LibraryClasses(), "hints.layout",
               "object F: TTestForm\n"
               "  object Label1: TLabel\n"
               "    Caption = 'Click me'\n"
               "    OnClick = Label1Click\n"
               "    Hint = 'Click me'\n"
               "    ShowHint = True\n"
               "    AccessibleName = 'A steady name'\n"
               "  end\n"
               "  object Edit1: TSpinEdit\n"
               "    Hint = 'Type here'\n"
               "  end\n"
               "end\n");
    EXPECT_EQ(form.Label1->Hint(), "Click me");
    EXPECT_TRUE(form.Label1->ShowHint());
    EXPECT_EQ(form.Label1->AccessibleName(), "A steady name");
    EXPECT_EQ(form.Edit1->Hint(), "Type here");
    // Edit1 sets Hint but not ShowHint, so a hint on its own does not turn showing on.
    EXPECT_FALSE(form.Edit1->ShowHint());
    // WidgetOf gives the label's Qt widget; the click goes through Qt's event handling instead of
    // calling the handler.
    QTest::mouseClick(WidgetOf(*form.Label1), Qt::LeftButton);
    EXPECT_EQ(form.clicks, 1); // OnClick is bound to Label1Click
}

TEST(Layout, KeyPreviewAndKeyHandler_ReadAsWritten) {
    TTestForm form(nullptr);
    ReadLayout(form, LibraryClasses(), "keys.layout",
               "object F: TTestForm\n  KeyPreview = True\n  OnKeyDown = FormKeyDown\nend\n");
    EXPECT_TRUE(form.KeyPreview());
    // ASSERT, because the next line calls OnKeyDown, which stays empty if the layout did not bind
    // it.
    ASSERT_TRUE(form.OnKeyDown);
    TKey key = VK_PAUSE;
    // The bound handler is called directly with the key, and the test form records the key it
    // receives in lastKey.
    form.OnKeyDown(&form, key, 0);
    EXPECT_EQ(form.lastKey, VK_PAUSE);
}

// Runs the same check over every row of Broken.
class BrokenLayoutTest : public testing::TestWithParam<BrokenLayout> {};

TEST_P(BrokenLayoutTest, NamesTheResourceTheLineAndTheWord) {
    const BrokenLayout& broken = GetParam();
    TTestForm form(nullptr);
    try {
        // Every row must throw; reaching FAIL means the layout was read without error.
        ReadLayout(form, LibraryClasses(), "broken.layout", broken.text);
        FAIL() << "no error";
    } catch (const ELayoutError& error) {
        EXPECT_EQ(error.Resource(), "broken.layout");
        // what() is streamed on failure, so a wrong line number shows the whole message.
        EXPECT_EQ(error.Line(), broken.line) << error.what();
        EXPECT_EQ(error.Word(), broken.word) << error.what();
        const std::string message = error.what();
        // Every row, with or without a full message, must name the resource and line in what() as
        // broken.layout:N.
        EXPECT_NE(message.find("broken.layout:" + std::to_string(broken.line)), std::string::npos)
            << message;
        if (broken.message) {
            // Only rows that give a message are compared whole; the others are checked by
            // resource, line and word.
            EXPECT_EQ(message, broken.message);
        }
    }
}

// The name generator turns each row's name into its test name, so names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BrokenLayoutTest, testing::ValuesIn(Broken),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller needs one handler for whatever the reader reports: its own finding, a setter's
// refusal passed on at its line, a resource that is not there.
TEST(Layout, EveryFailure_CaughtAsTheLibrarysException) {
    // Builds one thunk per layout text. Each call makes its own form, so one failure leaves
    // nothing behind for the next. The text is a string literal, so the captured pointer stays
    // valid.
    const auto read = [](const char* Text) {
        return [Text] {
            TTestForm form(nullptr);
            ReadLayout(form, LibraryClasses(), "bad.layout", Text);
        };
    };
    // Each entry pairs a failing action with the exact Message() the base Exception must carry: a
    // parse error, a setter's refusal reported at its line, and a missing resource.
    const std::pair<std::function<void()>, std::string> failures[] = {
        {read("object F: TTestForm\n  Width 300\nend"),
         "bad.layout:2: 'Width': expected 'Property = value', 'object' or 'end'"},
        {read("object F: TTestForm\n  PixelsPerInch = 0\nend"),
         "bad.layout:2: '0': PixelsPerInch: pixels per inch must be positive"},
        {[] {
             // The form's resource path names no file, and LoadLayout reads from that path, so the
             // message carries the path and no line.
             TForm form(nullptr, "TForm", "/nonexistent/missing.layout");
             LoadLayout(form, LibraryClasses());
         },
         "/nonexistent/missing.layout: there is no such layout resource"},
    };
    for (const auto& [fail, message] : failures) {
        try {
            fail();
            // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
            ADD_FAILURE() << message << ": no exception";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), message);
        }
    }
}

TEST(Layout, PixelsPerInch_PointSizesOfTheFormAndItsControlsConvertAtIt) {
    TTestForm form(nullptr);
    ReadLayout(form, LibraryClasses(), "ppi.layout",
               "object F: TTestForm\n"
               "  PixelsPerInch = 120\n"
               "  Font.Size = 8\n"
               "  object Label1: TLabel\n"
               "    Font.Size = 36\n"
               "  end\n"
               "  object Label2: TLabel\n"
               "  end\n"
               "end\n");
    EXPECT_EQ(form.Font().Height(), -13); // 8 x 120 / 72 is 13.3
    // 36 points at 120 per inch is 36 × 120 / 72 = 60 pixels, given as a negative height.
    EXPECT_EQ(form.Label1->Font().Height(), -60);
    // Label2 sets no Font.Size, so it shows the form's 8 points at the same 13 pixels.
    EXPECT_EQ(form.Label2->Font().Height(), -13);
    EXPECT_EQ(form.Label2->Font().Size(), 8);

    // Another count later keeps the pixels; the points read at the new count.
    form.SetPixelsPerInch(96);
    // Label1 keeps its 60 pixels, so its size now reads 60 × 72 / 96 = 45 points.
    EXPECT_EQ(form.Label1->Font().Height(), -60);
    EXPECT_EQ(form.Label1->Font().Size(), 45);
    EXPECT_EQ(form.Font().Size(), 10); // 13 x 72 / 96 is 9.75
    // Zero is refused here by the setter directly, as the PixelsPerInch = 0 layout is refused
    // while reading.
    EXPECT_THROW(form.SetPixelsPerInch(0), Exception);
}

// A label read from a layout puts off sizing itself to its text until the layout is whole; what
// it ends with must be what the same lines, set one by one outside a layout, would leave.
struct LabelLines {
    const char* name;
    // Property lines for Label1, joined by a newline and four spaces so that each one lands at the
    // label's indent.
    const char* lines;
    // The same settings in the same order, applied to a label outside any layout.
    std::function<void(TLabel&)> set;
};

// The rows mix settings that resize an auto-sized label (caption, font) with explicit bounds, in
// both orders. The deferred sizing must reproduce the order in which the lines were written.
const LabelLines SizedWhileRead[] = {
    {"caption_then_font",
     "Caption = 'Wide caption'\n    Font.Height = -48\n    Font.Name = 'Monospace'",
     [](TLabel& L) {
         L.SetCaption("Wide caption");
         L.Font().SetHeight(-48);
         L.Font().SetName("Monospace");
     }},
    {"font_then_width", "Caption = 'Wide caption'\n    Font.Height = -48\n    Width = 10",
     [](TLabel& L) {
         L.SetCaption("Wide caption");
         L.Font().SetHeight(-48);
         L.SetWidth(10);
     }},
    {"font_then_left", "Font.Height = -48\n    Left = 40\n    Top = 7",
     [](TLabel& L) {
         L.Font().SetHeight(-48);
         L.SetLeft(40);
         L.SetTop(7);
     }},
    {"font_then_autosize_off", "Font.Height = -48\n    AutoSize = False\n    Font.Height = -8",
     [](TLabel& L) {
         L.Font().SetHeight(-48);
         L.SetAutoSize(false);
         L.Font().SetHeight(-8);
     }},
    {"bounds_then_caption", "Width = 7\n    Height = 5\n    Caption = 'Wide caption'",
     [](TLabel& L) {
         L.SetWidth(7);
         L.SetHeight(5);
         L.SetCaption("Wide caption");
     }},
    {"caption_then_bounds", "Caption = 'Wide caption'\n    Width = 7\n    Height = 5",
     [](TLabel& L) {
         L.SetCaption("Wide caption");
         L.SetWidth(7);
         L.SetHeight(5);
     }},
};

class LabelSizedWhileRead : public testing::TestWithParam<LabelLines> {};

TEST_P(LabelSizedWhileRead, EndsWithTheBoundsTheLinesSetOneByOneGive) {
    const LabelLines& c = GetParam();
    TTestForm read(nullptr);
    // The row's lines are placed inside the Label1 block of a one-label form.
    ReadLayout(read, LibraryClasses(), "sized.layout",
               std::string("object F: TTestForm\n  object Label1: TLabel\n    ") + c.lines +
                   "\n  end\nend\n");
    // On screen first: nothing has asked the label for its bounds yet.
    const QRect onScreen = WidgetOf(*read.Label1)->geometry();
    const QRect reported(read.Label1->Left(), read.Label1->Top(), read.Label1->Width(),
                         read.Label1->Height());

    TTestForm set(nullptr);
    // The reference label also comes from a layout, one with no properties, so both labels start
    // from the same state a read leaves.
    ReadLayout(set, LibraryClasses(), "empty.layout",
               "object F: TTestForm\n  object Label1: TLabel\n  end\nend\n");
    // The setters are called one by one after the read, each taking effect as it is made.
    c.set(*set.Label1);
    const QRect expected(set.Label1->Left(), set.Label1->Top(), set.Label1->Width(),
                         set.Label1->Height());

    // Both what the widget shows and what the properties report must equal the one-by-one result.
    EXPECT_EQ(onScreen, expected);
    EXPECT_EQ(reported, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LabelSizedWhileRead, testing::ValuesIn(SizedWhileRead),
                         [](const testing::TestParamInfo<LabelLines>& Info) {
                             return std::string(Info.param.name);
                         });

// A one-object layout whose Label1 has the given property line.
std::string LabelWith(const std::string& Line) {
    // Line becomes the label's last property, after AutoSize = False, and must be a single line
    // with no newline of its own.
    return "object F: TTestForm\n  object Label1: TLabel\n    AutoSize = False\n    " + Line +
           "\n  end\nend\n";
}

TEST(Layout, Values_IntegersStringsAndTheEmptySetReadAsWritten) {
    // Decimal integers with an optional minus, up to INT_MAX; the Broken rows show that hex and
    // values beyond 32 bits are refused.
    const std::pair<const char*, int> integers[] = {
        {"164", 164},
        {"-7", -7},
        {"2147483647", INT_MAX},
    };
    // Read into a property that keeps any int as it is (a control's bounds stop at what a widget
    // can hold).
    for (const auto& [text, expected] : integers) {
        TTestForm form(nullptr);
        ReadLayout(form, LibraryClasses(), "values.layout",
                   LabelWith(std::string("TabOrder = ") + text));
        EXPECT_EQ(form.Label1->TabOrder(), expected) << text;
    }
    // Two quotes inside a string stand for one: 'It''s' reads as It's, and '''' is a string
    // holding a single quote.
    const std::pair<const char*, std::string> strings[] = {
        {"'plain'", "plain"},
        {"''", ""},
        {"'It''s'", "It's"},
        {"''''", "'"},
        {"'caf\xC3\xA9'", "caf\xC3\xA9"}, // UTF-8 as it stands
    };
    for (const auto& [text, expected] : strings) {
        TTestForm form(nullptr);
        ReadLayout(form, LibraryClasses(), "values.layout",
                   LabelWith(std::string("Caption = ") + text));
        EXPECT_EQ(form.Label1->Caption(), expected) << text;
    }
    // An empty set, with or without a space between the brackets; the Broken table shows that a
    // set with members is refused.
    for (const char* text : {"[]", "[ ]"}) {
        TTestForm form(nullptr);
        EXPECT_NO_THROW(ReadLayout(form, LibraryClasses(), "values.layout",
                                   LabelWith(std::string("Font.Style = ") + text)))
            << text;
    }
}

} // namespace
