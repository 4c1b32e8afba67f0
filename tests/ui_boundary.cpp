// The exception boundary: an exception leaving a handler ends that handler at the failing
// step, shows the standard error box, and the window goes on.
#include "app/tf_gebuhr.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/errors.h"
#include "support/appfixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <stdexcept>

namespace {

// Fails in the middle of the handler that is running: while the box it asks is open.
std::function<void()> failure(const char* text) {
    return [text] { throw platform::Failure(QString::fromUtf8(text)); };
}
std::function<void()> otherException(const char* what) {
    return [what] { throw std::runtime_error(what); };
}

class EntryPoints;

struct EntryRow {
    const char* name;
    const char* shown; // what the standard error box says
    // Sets the exception up and enters the window by one of its entry points.
    std::function<void(EntryPoints&)> act;
    // What must hold afterwards: the failing step's successors never ran.
    std::function<void(EntryPoints&)> check;
};

void PrintTo(const EntryRow& row, std::ostream* os) {
    *os << row.name;
}

class EntryPoints : public AppFixture, public ::testing::WithParamInterface<EntryRow> {
public:
    using AppFixture::boxes;
    using AppFixture::click;
    using AppFixture::trigger;
    using AppFixture::window;
};

TEST_P(EntryPoints, ShowTheErrorAndGoOn) {
    const EntryRow& row = GetParam();
    writeFile("adressen.adr", "Anna\r\n089\r\n2\r\n");
    TF_Gebuhr* w = start();
    boxes.clear();
    ASSERT_NE(w, nullptr);
    const QByteArray logbook = readFile("logbuch.txt");
    row.act(*this);
    EXPECT_EQ(boxes.texts().last(), QString::fromUtf8(row.shown) + QLatin1Char('.'));
    EXPECT_TRUE(boxes.allAnswered());
    row.check(*this);
    EXPECT_EQ(readFile("logbuch.txt"), logbook);
    // The window goes on: the next handler runs.
    w->C_Adressen->setText(QStringLiteral("Bob"));
    w->E_Nummer->setText(QStringLiteral("0711"));
    click("BitBtn1");
    EXPECT_EQ(w->C_Adressen->items().last(), QStringLiteral("Bob"));
}

// An object whose event handler throws, outside every boundary but the last.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("aus dem Ereignis");
        return QObject::event(e);
    }
};

INSTANTIATE_TEST_SUITE_P(
    Boundary, EntryPoints,
    ::testing::Values(EntryRow{"ButtonFailure", "Dateizugriff verweigert",
                               [](EntryPoints& t) {
                                   t.boxes.expectQuestion(true, failure("Dateizugriff verweigert"));
                                   t.boxes.expectStandardError();
                                   t.click("BitBtn3");
                               },
                               [](EntryPoints& t) {
                                   // The entry the delete was asked for is still there.
                                   EXPECT_EQ(t.window()->C_Adressen->items(),
                                             QStringList{QStringLiteral("Anna")});
                               }},
                      EntryRow{"MenuOtherException", "kaputt",
                               [](EntryPoints& t) {
                                   t.boxes.expectQuestion(true, otherException("kaputt"));
                                   t.boxes.expectStandardError();
                                   t.trigger("Lschen1");
                               },
                               // No notice that the logbook was deleted, and the logbook as it was.
                               [](EntryPoints& t) { EXPECT_EQ(t.boxes.texts().size(), 2); }},
                      EntryRow{"LastResortInTheEventLoop", "aus dem Ereignis",
                               [](EntryPoints& t) {
                                   t.boxes.expectStandardError();
                                   Thrower thrower;
                                   QEvent e(QEvent::User);
                                   EXPECT_TRUE(QCoreApplication::sendEvent(&thrower, &e));
                               },
                               [](EntryPoints&) {}}),
    [](const ::testing::TestParamInfo<EntryRow>& i) { return std::string(i.param.name); });

} // namespace
