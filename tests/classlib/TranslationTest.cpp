// The platform as the application starts it for a program: Qt's own words in the person's
// language, read from LANG as Qt reads it, and the forms laid out left to right in every language.
// Each suite runs in a process of its own, with its locale (tests/classlib/CMakeLists.txt).

#include "Application.h"
#include "ControlImpl.h"
#include "Form.h"
#include "FormImpl.h"
#include "QtTestSupport.h"
#include "SpinBox.h"
#include "SpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The words of the context menu the person opens on the field, with its keyboard's menu key.
QStringList ContextMenuOf(QWidget& Field) {
    QStringList words;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    words << action->text().section(QLatin1Char('\t'), 0, 0); // without its keys
                }
            }
            menu->close();
        }
    });
    look.start(10);
    const QPoint at = Field.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, Field.mapToGlobal(at));
    QApplication::sendEvent(&Field, &event); // returns once the menu has closed
    return words;
}

class Form : public testing::Test {
protected:
    void SetUp() override {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(*form)));
    }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr, "TForm", "");
    TSpinEdit* field = [this] {
        auto* edit = TComponent::Create<TSpinEdit>(*form);
        edit->SetBounds(16, 24, 73, 22);
        return edit;
    }();
};

// Run with LANG=de_DE.UTF-8.
class German : public Form {};

TEST_F(German, ContextMenu_InGermanAsInEveryQtProgram) {
    ASSERT_EQ(QLocale().language(), QLocale::German) << "run with LANG=de_DE.UTF-8";
    const QStringList menu = ContextMenuOf(*WidgetOf(*field));
    ASSERT_FALSE(menu.isEmpty()) << "no context menu";
    // The line edit's words and the spin box's, as Qt's German catalogue has them.
    for (const char* german : {"&Rückgängig", "&Alles auswählen", "Einf&ügen", "&Inkrementieren"}) {
        EXPECT_TRUE(menu.contains(QString::fromUtf8(german)))
            << german << " missing from " << menu.join(" | ").toStdString();
    }
    for (const char* english : {"&Undo", "&Select All", "&Paste", "&Step up", "Step &down"}) {
        EXPECT_FALSE(menu.contains(QString::fromUtf8(english)))
            << english << " in " << menu.join(" | ").toStdString();
    }
}

// Run with LANG=he_IL.UTF-8.
class Hebrew : public Form {};

TEST_F(Hebrew, Forms_StayLeftToRightThoughTheTranslationAsksForRightToLeft) {
    ASSERT_EQ(QLocale().language(), QLocale::Hebrew) << "run with LANG=he_IL.UTF-8";
    // Qt's Hebrew catalogue is loaded, and it asks for right to left.
    ASSERT_EQ(QCoreApplication::translate("QGuiApplication", "QT_LAYOUT_DIRECTION"),
              QString("RTL"));
    // Also once the language changes again, when Qt looks at the direction anew.
    for (const char* when : {"at start", "after a change of language"}) {
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << when;
        EXPECT_EQ(WidgetOf(*form)->layoutDirection(), Qt::LeftToRight) << when;
        auto& box = static_cast<TSpinBox&>(*WidgetOf(*field));
        EXPECT_EQ(box.layoutDirection(), Qt::LeftToRight) << when;
        // The arrows at the field's right edge, where the layout's picture has them.
        EXPECT_GT(box.ArrowRect(QStyle::SC_SpinBoxUp).left(), box.width() / 2) << when;
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // Started by the application, as a program's platform is, translations and all.
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    Application->Finalize();
    return result;
}
