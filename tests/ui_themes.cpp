// The client area keeps the designed colours and fonts under a dark desktop palette and a
// theme's fonts; the menu bar follows the desktop's colours but keeps the layout's font.
#include "app/application.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace {

// Expected values are compared exactly, so a colour one step off in a single channel fails.
const QColor silver(192, 192, 192), grey(128, 128, 128), blue(0, 0, 255);

// The groups are filled one by one so that a widget shows a desktop colour in whichever group is
// asked for. Each role that checkColours() reads has a value here that differs from the designed
// one, so a colour leaking in from the desktop cannot pass by chance.
QPalette darkPalette() {
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, QColor(40, 40, 40));
        p.setColor(g, QPalette::WindowText, Qt::white);
        p.setColor(g, QPalette::Base, QColor(20, 20, 20));
        p.setColor(g, QPalette::Text, Qt::white);
        p.setColor(g, QPalette::Button, QColor(50, 50, 50));
        p.setColor(g, QPalette::ButtonText, Qt::white);
    }
    // This has to follow the loop, which has just set the disabled WindowText to white. 90 is a
    // grey too, but not the designed 128, so a greyed label cannot owe its colour to the desktop.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(90, 90, 90));
    return p;
}

// Sets a desktop palette and font for one test and puts the old ones back.
struct Desktop {
    // A member initialiser runs before the constructor's body, so this still reads the palette
    // from before setPalette().
    QPalette oldPalette = QApplication::palette();
    Desktop(const QPalette& p, const QFont* font = nullptr) {
        QApplication::setPalette(p);
        if (font)
            QApplication::setFont(*font);
        // Events posted by the change are delivered here, so a check right after the constructor
        // sees the widgets settled without an event loop running.
        QCoreApplication::sendPostedEvents();
    }
    ~Desktop() {
        QApplication::setPalette(oldPalette);
        QCoreApplication::sendPostedEvents();
    }
};

class ThemeTest : public AppFixture {};

// One row of the table: the object name of a control, the palette entry to read from it, and the
// colour expected there.
struct Expect {
    const char* control;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    QColor colour;
};

// The table of the designed colours, checked on a fresh window and on a running one.
void checkColours(const TF_Gebuhr* w) {
    const QColor black(Qt::black), white(Qt::white);
    // L_Rest is listed for all three groups: red while enabled, whether or not the window is
    // active, and grey only when disabled. Setting its colour for one group alone would fail a
    // row.
    const Expect table[] = {
        {"client", QPalette::Active, QPalette::Window, silver},
        {"L_Tarif", QPalette::Active, QPalette::Window, QColor(255, 255, 128)},
        {"L_Tarif", QPalette::Active, QPalette::WindowText, black},
        {"GroupBox1", QPalette::Active, QPalette::WindowText, black},
        {"GroupBox2", QPalette::Active, QPalette::WindowText, black},
        {"Label1", QPalette::Active, QPalette::WindowText, black},
        {"Label4", QPalette::Active, QPalette::WindowText, black},
        {"Bezeichnung1", QPalette::Active, QPalette::WindowText, black},
        {"C_Feiertag", QPalette::Active, QPalette::WindowText, black},
        {"C_Logbuch", QPalette::Inactive, QPalette::WindowText, black},
        {"L_Zeit", QPalette::Active, QPalette::WindowText, blue},
        {"L_Zeit", QPalette::Active, QPalette::Window, silver},
        {"L_GesamtDM", QPalette::Inactive, QPalette::WindowText, blue},
        {"L_GesamtDM", QPalette::Active, QPalette::Window, silver},
        {"L_Rest", QPalette::Active, QPalette::WindowText, QColor(Qt::red)},
        {"L_Rest", QPalette::Inactive, QPalette::WindowText, QColor(Qt::red)},
        {"L_Rest", QPalette::Disabled, QPalette::WindowText, grey},
        {"L_Rest", QPalette::Active, QPalette::Window, silver},
        {"Edit1", QPalette::Disabled, QPalette::Text, grey},
        {"Edit1", QPalette::Active, QPalette::Base, white},
        {"E_Nummer", QPalette::Active, QPalette::Base, white},
        {"E_Nummer", QPalette::Active, QPalette::Text, black},
        {"C_Adressen", QPalette::Active, QPalette::Base, white},
        {"C_Adressen", QPalette::Active, QPalette::Text, black},
        {"B_Start", QPalette::Active, QPalette::ButtonText, black},
        {"B_Ende", QPalette::Disabled, QPalette::ButtonText, grey},
        {"Button5", QPalette::Active, QPalette::ButtonText, black},
    };
    for (const Expect& e : table) {
        // The lookup goes by object name through all levels of children, so it does not matter
        // which group box holds the control. A failed ASSERT leaves only checkColours(); the
        // calling test goes on.
        const QWidget* c = w->findChild<QWidget*>(QLatin1String(e.control));
        ASSERT_NE(c, nullptr) << e.control;
        // palette() is the resolved palette, with entries inherited from the parents, so it does
        // not matter whether the colour was set on the control itself or above it.
        EXPECT_EQ(c->palette().color(e.group, e.role), e.colour)
            << e.control << " group " << e.group << " role " << e.role << ": "
            << c->palette().color(e.group, e.role).name().toStdString();
    }
    // The line edit inside the name box too.
    const auto* name = w->findChild<QComboBox*>(QStringLiteral("C_Adressen"));
    // The embedded line edit is a widget with a palette of its own, so the combo box passing its
    // row proves nothing about it. lineEdit() is null unless the box is editable, which C_Adressen
    // has to be.
    EXPECT_EQ(name->lineEdit()->palette().color(QPalette::Base), white);
}

} // namespace

TEST_F(ThemeTest, DarkDesktopPaletteLeavesTheClientAreaAsDesigned) {
    // Before the window and while it runs: both ways the desktop's palette can arrive.
    {
        Desktop dark(darkPalette());
        ASSERT_NE(start(), nullptr);
        checkColours(window());
        // The menu bar takes the desktop's colours.
        EXPECT_EQ(window()->menuBar()->palette().color(QPalette::Window), QColor(40, 40, 40));
        // The window goes while the dark palette is still set, so the next start() makes a fresh
        // one under the restored palette and the change then reaches it running.
        stop();
    }
    ASSERT_NE(start(), nullptr);
    {
        Desktop dark(darkPalette());
        checkColours(window());
    }
    // The block's end has restored the old palette, so this covers the change back on a running
    // window as well.
    checkColours(window());
}

// "Restzeit > aus": during a call L_Rest is disabled and shows the disabled grey.
TEST_F(ThemeTest, RestTimeOffGreysTheRestLabel) {
    // Declared before start(), so the window is made under the dark palette and keeps it for the
    // whole test.
    Desktop dark(darkPalette());
    ASSERT_NE(start(), nullptr);
    trigger("Rest_Aus");
    click("B_Start");
    advance(1000);
    auto* rest = find<QLabel>("L_Rest");
    EXPECT_FALSE(rest->isEnabled());
    // currentColorGroup() is the group the label would be painted with now. Asking for it ties the
    // colour to the real disabled state instead of to a group the test picked.
    EXPECT_EQ(rest->palette().color(rest->palette().currentColorGroup(), QPalette::WindowText),
              grey);
    // The same button ends the call. The option is switched back between two calls, and the second
    // call shows the label enabled again.
    click("B_Start");
    trigger("Rest_Ein");
    click("B_Start");
    advance(1000);
    EXPECT_TRUE(rest->isEnabled());
    EXPECT_EQ(rest->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    click("B_Start");
}

// A theme's fonts, for the whole program or for widget classes, do not reach the layout.
TEST_F(ThemeTest, ThemeFontsGiveWayToTheLayoutsFont) {
    // Family and unit both differ from the layout's font. A size set in points makes pixelSize()
    // return -1, so the 11 expected below can only come from a font set in pixels.
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPointSize(14);
    QApplication::setFont(big);
    // A class font outranks the general one for that class, so the menu bar is put to the test
    // separately. It is set second because setting the general font discards class fonts.
    QApplication::setFont(big, "QMenuBar");
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(start(), nullptr);
    // Set once more with the window open, since a font change at run time reaches the widgets by
    // another way than the font they are made with.
    QApplication::setFont(big);
    QCoreApplication::sendPostedEvents();
    for (const char* name : {"C_Feiertag", "C_Logbuch", "B_Memo", "B_Ende", "Label1"}) {
        const QFont f = find<QWidget>(name)->font();
        EXPECT_EQ(f.family(), QStringLiteral("Liberation Sans")) << name;
        EXPECT_EQ(f.pixelSize(), 11) << name;
    }
    const QFont bar = window()->menuBar()->font();
    EXPECT_EQ(bar.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(bar.pixelSize(), 11);
    // Every menu title fits: nothing goes behind an overflow arrow.
    const QMenuBar* mb = window()->menuBar();
    // Ends as the right edge of the outermost title, which has to lie within the bar.
    int right = 0;
    for (QAction* a : mb->actions())
        right = std::max(right, mb->actionGeometry(a).right());
    EXPECT_LE(right, mb->width());
    // The size hint is the room the box and its text ask for in the current font; the width is
    // what the layout gives them.
    for (const char* name : {"C_Feiertag", "C_Logbuch"}) {
        const QWidget* w = find<QWidget>(name);
        EXPECT_LE(w->sizeHint().width(), w->width()) << name << " is cut";
    }
    for (const char* name : {"B_Memo", "B_Ende", "BitBtn2"}) {
        const auto* b = find<QPushButton>(name);
        // The ampersand marks the shortcut letter and is not drawn, so it must not be measured.
        // text() returns a copy, which leaves the button's own text alone.
        const QString text = b->text().remove(QLatin1Char('&'));
        // iconSize() is not zero even for a button without an icon, hence the test for a null
        // icon. A text of 40 pixels with an icon of 16 needs 40 + 16 + 4 = 60.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width();
        EXPECT_LE(b->fontMetrics().horizontalAdvance(text) + icon + 4, b->width())
            << name << " is cut";
    }
    // The application font outlives the window and would carry over into later tests in the same
    // process.
    QApplication::setFont(Application::designFont());
}
