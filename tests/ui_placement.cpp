// Where the windows open and how they are framed, on the real windows.
#include "support/appfixture.h"

#include "app/aboutbox.h"
#include "dialing/widgets/adressendlg.h"
#include "launcher/widgets/optionsdlg.h"
#include "logbook/widgets/memodlg.h"

#include <QFrame>
#include <QImage>
#include <QScreen>

class PlacementTest : public AppFixture {};

// The main window's size is fixed for the window manager: minimum = maximum.
TEST_F(PlacementTest, MainWindowHasAFixedSize) {
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->size(), w->minimumSize());
    EXPECT_EQ(w->centralWidget()->size(), QSize(345, 337));
}

// The About box and the three small dialogs open centred on the screen, wherever the main
// window is, and again after they were moved.
TEST_F(PlacementTest, DialogsOpenCentredOnTheScreen) {
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    w->move(0, 0);
    const QPoint centre = w->screen()->availableGeometry().center();
    for (QDialog* d :
         std::initializer_list<QDialog*>{w->AboutBox1, w->AdressenDlg, w->OptionsDlg, w->MemoDlg}) {
        SCOPED_TRACE(d->objectName().toStdString());
        for (int opening = 0; opening < 2; ++opening) {
            d->show();
            const QPoint off = d->frameGeometry().center() - centre;
            EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
            d->hide();
            d->move(10, 10);
        }
    }
}

// Panel1 is etched: a lowered outer and a raised inner bevel, one pixel each, so the
// outermost line is dark at the top and light at the bottom, the next the other way round.
TEST_F(PlacementTest, AboutPanelIsEtched) {
    TF_Gebuhr* w = start();
    ASSERT_NE(w, nullptr);
    QFrame* panel = w->AboutBox1->Panel1;
    w->AboutBox1->show();
    const QImage img = panel->grab().toImage();
    w->AboutBox1->hide();
    const int x = img.width() / 2, h = img.height();
    auto grey = [&](int y) { return qGray(img.pixel(x, y)); };
    EXPECT_LT(grey(0), grey(1)) << "outer top line dark, inner light";
    EXPECT_GT(grey(h - 1), grey(h - 2)) << "outer bottom line light, inner dark";
    EXPECT_EQ(panel->frameWidth(), 2);
}
