// The main window: its controls, menus and their connections, the start-up (FormCreate,
// LoadSettings, SaveSettings), the exit (B_EndeClick, M_BeendenClick) and the About box
// (M_Info1Click). The other handlers are in the subsystems' widgets folders.
#include "app/tf_gebuhr.h"
#include "platform/widgets/icons.h"

#include "app/aboutbox.h"
#include "app/application.h"
#include "app/clientarea.h"
#include "app/spinbutton.h"
#include "dialing/widgets/adressendlg.h"
#include "launcher/execfile.h"
#include "launcher/widgets/optionsdlg.h"
#include "logbook/widgets/memodlg.h"
#include "logbook/widgets/statisticsplugin.h"
#include "metering/tariff.h"
#include "phonebook/phonebook.h"
#include "phonebook/widgets/comboboxes.h"
#include "platform/clock.h"
#include "platform/diskspace.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/widgets/fittext.h"
#include "platform/widgets/lengthlimit.h"
#include "platform/widgets/messageboxes.h"
#include "settings/settingsfile.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <initializer_list>

namespace {

// The window's fonts are Arial in name; asked for by what it stands for on this desktop, so
// that no fallback search runs at start-up.
QFont pixelFont(int px, bool bold, const QString& family = QStringLiteral("Liberation Sans")) {
    QFont f(family);
    // Sizes are in pixels because the controls below have fixed pixel geometry; a size in points
    // would grow with the screen's resolution and run out of its label.
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Plain text keeps Qt from reading a caption as markup. The label is only moved, not sized: the
// caller must give it a geometry, or call adjustSize once its font is set.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->move(x, y);
    return l;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& geometry, const QString& glyph = QString()) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    if (!glyph.isEmpty())
        b->setIcon(platform::icon(glyph));
    // Return and Enter press the focused button.
    b->setAutoDefault(true);
    return b;
}

// The menu's exclusive items: one group, whose items keep their check marks (an exclusive
// group would draw radio dots); markInGroup moves the mark.
void exclusive(QObject* owner, std::initializer_list<QAction*> items) {
    // With the policy None, Qt keeps no exclusivity: the group only lets markInGroup find an
    // item's neighbours. A click toggles a checkable item before its handler runs, so clicking the
    // marked item takes its own mark off, and the handler has to put it back.
    auto* group = new QActionGroup(owner);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (QAction* a : items)
        group->addAction(a);
}

// setColor without a colour group changes the active, inactive and disabled colours alike. A label
// that should grey when disabled therefore can't use this; L_Rest sets its two groups by hand.
void setColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

} // namespace

// The order matters. wireHandlers connects the menus and controls, so both must exist by then, and
// it reaches only the widgets present at that moment. FormCreate comes last because it writes to
// the controls and calls handlers directly. The texts buildUi puts into E_Nummer come before the
// connection and so do not run E_NummerChange; changes made in FormCreate do.
TF_Gebuhr::TF_Gebuhr(const platform::Services& services, QWidget* parent)
    : QMainWindow(parent), sv_(services) {
    setObjectName(QStringLiteral("F_Gebuhr"));
    buildMenus();
    buildUi();
    wireHandlers();
    FormCreate();
}

// Defined here and not in the header, because statistics_ is a unique_ptr to a class the header
// only declares, and deleting it needs the full type.
TF_Gebuhr::~TF_Gebuhr() = default;

void TF_Gebuhr::buildUi() {
    // The window shows the application's icon: X11 renders each icon object's sizes anew,
    // so a second object of the same picture would be drawn twice at start-up.
    setWindowTitle(QStringLiteral("Gebührenwart"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // The coordinates below count from this widget's corner, not the window's, so the menu bar's
    // height does not shift them.
    auto* client = new ClientArea(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(345, 337);
    setCentralWidget(client);

    L_Tarif = makeLabel(client, "L_Tarif", QStringLiteral("Tarif"), 0, 0);
    L_Tarif->setGeometry(0, 0, 345, 16);
    L_Tarif->setAlignment(Qt::AlignCenter);
    L_Tarif->setFont(pixelFont(11, true));
    L_Tarif->setAutoFillBackground(true);
    setColour(L_Tarif, QPalette::Window, QColor(255, 255, 128));
    setColour(L_Tarif, QPalette::WindowText, Qt::black);

    GroupBox1 = new QGroupBox(QStringLiteral("&Region"), client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 16, 153, 48);
    GroupBox1->setFont(pixelFont(11, true));
    C_Region = new QComboBox(GroupBox1);
    C_Region->setObjectName(QStringLiteral("C_Region"));
    C_Region->setGeometry(16, 16, 121, 24);
    C_Region->setFont(pixelFont(11, false, QStringLiteral("Liberation Sans")));
    C_Region->addItems(tariff::regionNames());

    B_Start = makeButton(client, "B_Start", QStringLiteral("&Start!"), {8, 72, 153, 49},
                         QStringLiteral(":/glyphs/start.svg"));
    B_Start->setIconSize(QSize(32, 32));
    B_Start->setFont(pixelFont(13, true));
    B_Ende = makeButton(client, "B_Ende", QStringLiteral("&Ende"), {8, 128, 105, 25},
                        QStringLiteral(":/glyphs/ende.svg"));
    B_Memo = makeButton(client, "B_Memo", QStringLiteral(" &Memo"), {112, 128, 49, 25});
    B_Memo->setEnabled(false);

    Bevel1 = new QFrame(client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(168, 24, 169, 105);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    const QFont value = pixelFont(16, true);
    const QColor blue(0, 0, 255);
    Bezeichnung1 = makeLabel(client, "Bezeichnung1", QStringLiteral("Zeit:"), 176, 32);
    L_Rest = makeLabel(client, "L_Rest", QString(), 208, 32);
    L_Rest->setGeometry(208, 32, 49, 16);
    L_Rest->setAlignment(Qt::AlignCenter);
    // Red while it counts; switched off ("Restzeit > aus") it greys as any disabled control.
    QPalette rest = L_Rest->palette();
    rest.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
    rest.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
    L_Rest->setPalette(rest);
    L_Zeit = makeLabel(client, "L_Zeit", QStringLiteral("00:00:00"), 264, 32);
    Bezeichnung2 = makeLabel(client, "Bezeichnung2", QStringLiteral("Einheiten:"), 177, 56);
    L_Einheiten = makeLabel(client, "L_Einheiten", QStringLiteral("0"), 304, 56);
    // Right-aligned at its place; wide enough for four-digit unit counts.
    L_Einheiten->setGeometry(264, 56, 65, 17);
    L_Einheiten->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Bezeichnung4 = makeLabel(client, "Bezeichnung4", QStringLiteral("Gebühr DM:"), 176, 80);
    L_Gebuehr = makeLabel(client, "L_Gebuehr", QStringLiteral("0.00"), 264, 80);
    L_Gebuehr->setGeometry(264, 80, 65, 16);
    L_Gebuehr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2 = makeLabel(client, "Label2", QStringLiteral("Gesamt DM:"), 176, 104);
    L_GesamtDM = makeLabel(client, "L_GesamtDM", QStringLiteral("0.00"), 272, 104);
    L_GesamtDM->setGeometry(272, 104, 58, 16);
    L_GesamtDM->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {Bezeichnung1, L_Rest, L_Zeit, Bezeichnung2, L_Einheiten, Bezeichnung4,
                      L_Gebuehr, Label2, L_GesamtDM})
        l->setFont(value);
    for (QLabel* l : {L_Zeit, L_Einheiten, L_Gebuehr, L_GesamtDM})
        setColour(l, QPalette::WindowText, blue);
    // The values change during a call, L_Rest five times a second. Painting their own
    // background (the window's colour, inside the bevel) spares repainting the window and
    // the bevel beneath them each time. The captions reach into the value labels: they stay
    // on top, so their colons are not covered.
    for (QLabel* l : {L_Rest, L_Zeit, L_Einheiten, L_Gebuehr, L_GesamtDM})
        l->setAutoFillBackground(true);
    for (QLabel* l : {Bezeichnung1, Bezeichnung2, Bezeichnung4, Label2})
        l->raise();
    for (QLabel* l : {Bezeichnung1, Bezeichnung2, Bezeichnung4, Label2})
        setColour(l, QPalette::WindowText, Qt::black);
    // This must follow the fonts set above, or the labels would be measured in the default font.
    // L_Zeit is the one value label sized by its text: it gets the width of "00:00:00" and keeps
    // it, as no layout resizes it later.
    for (QLabel* l : {Bezeichnung1, L_Zeit, Bezeichnung2, Bezeichnung4, Label2})
        l->adjustSize();

    C_Feiertag = new QCheckBox(QStringLiteral("&Feiertag"), client);
    C_Feiertag->setObjectName(QStringLiteral("C_Feiertag"));
    C_Feiertag->setGeometry(176, 136, 73, 17);
    C_Logbuch = new QCheckBox(QStringLiteral("Log&buch"), client);
    C_Logbuch->setObjectName(QStringLiteral("C_Logbuch"));
    C_Logbuch->setGeometry(264, 136, 73, 17);
    C_Logbuch->setChecked(true);

    Bevel2 = new QFrame(client);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(8, 160, 329, 129);
    Bevel2->setFrameStyle(QFrame::Panel | QFrame::Raised);

    // The phone book has to exist before the three fields, since each one takes the pointer in its
    // constructor.
    book_ = new phonebook::PhoneBook(this);
    C_Adressen = new NameBox(book_, client);
    C_Adressen->setObjectName(QStringLiteral("C_Adressen"));
    C_Adressen->setGeometry(16, 168, 185, 24);
    C_Adressen->setText(QStringLiteral("Name"));
    platform::limitTyping(C_Adressen->lineEdit(), 19);

    E_Nummer = new SimpleCombo(book_, SimpleCombo::Part::Number, client);
    E_Nummer->setObjectName(QStringLiteral("E_Nummer"));
    E_Nummer->setGeometry(208, 168, 121, 24);
    E_Nummer->setText(QStringLiteral("Nummer"));
    platform::limitTyping(E_Nummer, 14);

    C_Region1 = new SimpleCombo(book_, SimpleCombo::Part::Region, client);
    C_Region1->setObjectName(QStringLiteral("C_Region1"));
    C_Region1->setGeometry(168, 192, 41, 24);
    C_Region1->setText(QStringLiteral("0"));
    // Hidden, but in use: it carries the region of the picked phone book entry as text, which
    // startupSelection reads and passes to applyRegionText.
    C_Region1->setVisible(false);

    BitBtn1 = makeButton(client, "BitBtn1", QStringLiteral("Add"), {168, 216, 41, 22});
    BitBtn2 = makeButton(client, "BitBtn2", QStringLiteral("Einf."), {168, 240, 41, 22});
    BitBtn3 = makeButton(client, "BitBtn3", QString(), {168, 264, 41, 22},
                         QStringLiteral(":/glyphs/delete.svg"));
    BitBtn3->setToolTip(QStringLiteral("löschen"));

    // The array is indexed from 1 so that a digit's key has its own number; slot 0 stays empty,
    // and loops over the keys must start at 1.
    Button[0] = nullptr;
    for (int i = 1; i <= 9; ++i) {
        // The digits run as on a telephone, with 1 2 3 on top. Key 5 gives col 1 and row 1, so it
        // sits at 208 + 40 = 248 and 192 + 24 = 216. The keys are 41 wide on a step of 40, so
        // neighbours share one pixel column.
        const int col = (i - 1) % 3, row = (i - 1) / 3;
        Button[i] = makeButton(client, qPrintable(QStringLiteral("Button%1").arg(i)),
                               QString::number(i), {208 + 40 * col, 192 + 24 * row, 41, 22});
    }
    Button[12] = makeButton(client, "Button12", QStringLiteral("C"), {208, 264, 41, 22});
    Button[10] = makeButton(client, "Button10", QStringLiteral("0"), {248, 264, 41, 22});
    Button[11] = makeButton(client, "Button11", QStringLiteral("--"), {288, 264, 41, 22});
    // Tab skips the eleven keypad keys, which take the focus only by a click. The loop stops
    // before Button[12], which keeps its place in the tab order.
    for (int i = 1; i <= 11; ++i)
        Button[i]->setFocusPolicy(Qt::ClickFocus);

    GroupBox2 = new QGroupBox(QStringLiteral("Wecker"), client);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(16, 216, 145, 65);
    GroupBox2->setFont(pixelFont(13, true));
    const QFont plain = pixelFont(11, false, QStringLiteral("Liberation Sans"));
    Label1 = makeLabel(GroupBox2, "Label1", QStringLiteral("DM"), 8, 20);
    Label4 = makeLabel(GroupBox2, "Label4", QStringLiteral("Minuten"), 8, 40);
    for (QLabel* l : {Label1, Label4}) {
        l->setFont(plain);
        l->adjustSize();
    }
    Edit1 = new QLineEdit(QStringLiteral("0"), GroupBox2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(72, 16, 41, 20);
    Edit2 = new QLineEdit(QStringLiteral("0"), GroupBox2);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(72, 40, 41, 20);
    // Disabled and without focus, the fields can't be typed into: their numbers change only from
    // code. The spin buttons placed beside them are the user's way to the handlers.
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->setEnabled(false);
        e->setFocusPolicy(Qt::NoFocus);
        e->setFont(pixelFont(11, true, QStringLiteral("Liberation Sans")));
    }
    SpinButton1 = new SpinButton(GroupBox2);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1->setGeometry(112, 16, 20, 20);
    SpinButton2 = new SpinButton(GroupBox2);
    SpinButton2->setObjectName(QStringLiteral("SpinButton2"));
    SpinButton2->setGeometry(112, 40, 20, 20);

    B_Dial = makeButton(client, "B_Dial", QStringLiteral("&Wählen"), {8, 296, 329, 33},
                        QStringLiteral(":/glyphs/dial.svg"));
    B_Dial->setFont(pixelFont(13, true));

    // 200 ms gives the five ticks a second of a running call, with a precise timer asked for.
    // Zeit2 below needs only a coarse one: it runs from the start and calls Zeit2Timer every 30
    // seconds.
    Zeit1 = sv_.clock->createTimer(this, Qt::PreciseTimer);
    Zeit1->setObjectName(QStringLiteral("Zeit1"));
    Zeit1->setInterval(200);
    Zeit2 = sv_.clock->createTimer(this, Qt::CoarseTimer);
    Zeit2->setObjectName(QStringLiteral("Zeit2"));
    Zeit2->setInterval(30000);
    Zeit2->setEnabled(true);

    ExecFile1 = new TExecFile(*sv_.starter, this);
    ExecFile1->setObjectName(QStringLiteral("ExecFile1"));
    ExecFile1->Wait = false;

    // Tab order follows the order of creation; C_Region starts with the focus.
    C_Region->setFocus();
}

void TF_Gebuhr::buildMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [this](QMenu* parent, const char* name, const QString& caption) {
        QMenu* m = parent ? parent->addMenu(caption) : MainMenu1->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("_action"));
        return m;
    };
    // The last argument has three values: -1 makes a plain item, 0 a checkable one without a mark,
    // 1 a checkable one with it. Items appear in the order of these calls, so moving a line moves
    // the entry.
    auto item = [](QMenu* m, const char* name, const QString& caption, int checked = -1) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (checked >= 0) {
            a->setCheckable(true);
            a->setChecked(checked == 1);
        }
        return a;
    };
    M_Datei = menu(nullptr, "M_Datei", QStringLiteral("&Datei"));
    M_Beenden = item(M_Datei, "M_Beenden", QStringLiteral("&beenden"));
    M_Logbuch = menu(nullptr, "M_Logbuch", QStringLiteral("Logb&uch"));
    M_ansehen1 = item(M_Logbuch, "M_ansehen1", QStringLiteral("&ansehen"));
    M_Statistik = item(M_Logbuch, "M_Statistik", QStringLiteral("&Statistik…"));
    abrechnen2 = item(M_Logbuch, "abrechnen2", QStringLiteral("ab&rechnen"));
    Lschen1 = item(M_Logbuch, "Lschen1", QStringLiteral("&löschen"));
    M_Moden = menu(nullptr, "M_Moden", QStringLiteral("M&odem"));
    // The marks on Com2 here and on Pulse below must agree with the defaults FormCreate sets,
    // because they stay as they are when the settings file names a port or method by an unknown
    // text.
    M_Com1 = item(M_Moden, "M_Com1", QStringLiteral("Com&1"), 0);
    M_Com2 = item(M_Moden, "M_Com2", QStringLiteral("Com&2"), 1);
    M_Tone = item(M_Moden, "M_Tone", QStringLiteral("&Tone"), 0);
    M_Pulse = item(M_Moden, "M_Pulse", QStringLiteral("&Pulse"), 1);
    M_Initstring = item(M_Moden, "M_Initstring", QStringLiteral("&Initstring"));
    M_Anrufmonitor = item(M_Moden, "M_Anrufmonitor", QStringLiteral("&Anrufmonitor…"));
    M_Moden->addSeparator();
    M_UeberModem = item(M_Moden, "M_UeberModem", QStringLiteral("über das &Modem"), 1);
    M_UeberRouter = item(M_Moden, "M_UeberRouter", QStringLiteral("über den &Router"), 0);
    M_UeberDesktop = item(M_Moden, "M_UeberDesktop", QStringLiteral("über den &Desktop (tel:)"), 0);
    M_Router = item(M_Moden, "M_Router", QStringLiteral("Rout&er…"));
    exclusive(this, {M_Com1, M_Com2});
    exclusive(this, {M_Tone, M_Pulse});
    exclusive(this, {M_UeberModem, M_UeberRouter, M_UeberDesktop});
    Optionen1 = menu(nullptr, "Optionen1", QStringLiteral("Op&tionen"));
    Editor1 = item(Optionen1, "Editor1", QStringLiteral("&Editor"));
    M_Wecker = menu(Optionen1, "M_Wecker", QStringLiteral("&Wecker"));
    C_Klingeln = item(M_Wecker, "C_Klingeln", QStringLiteral("Klingeln"), 0);
    C_Hinweis = item(M_Wecker, "C_Hinweis", QStringLiteral("Hinweis"), 0);
    M_Restzeit = menu(Optionen1, "M_Restzeit", QStringLiteral("&Restzeit"));
    Rest_Ein = item(M_Restzeit, "Rest_Ein", QStringLiteral("ein"), 1);
    Rest_Aus = item(M_Restzeit, "Rest_Aus", QStringLiteral("aus"), 0);
    exclusive(this, {Rest_Ein, Rest_Aus});
    M_Memo = item(Optionen1, "M_Memo", QStringLiteral("&Memo"), 0);
    // Called at this point because Optionen1 must exist already, and whatever is appended to that
    // menu here comes between Memo and Tarif.
    buildHolidayMenu();
    M_Tarif = item(Optionen1, "M_Tarif", QStringLiteral("&Tarif…"));
    M_Info1 = MainMenu1->addAction(QStringLiteral("&Info"));
    M_Info1->setObjectName(QStringLiteral("M_Info1"));
}

// Actions are connected by triggered and buttons by clicked, which come from the user or from an
// explicit trigger or click, but not from setChecked. Code can therefore set a mark without
// running the handler, and must call the handler itself where its effect is wanted.
void TF_Gebuhr::wireHandlers() {
    // Every connection runs its handler behind the exception boundary.
    auto on = [this](QAction* a, void (TF_Gebuhr::*h)()) {
        connect(a, &QAction::triggered, this, entry([this, h] { (this->*h)(); }));
    };
    auto click = [this](QAbstractButton* b, void (TF_Gebuhr::*h)()) {
        connect(b, &QAbstractButton::clicked, this, entry([this, h] { (this->*h)(); }));
    };
    on(M_Beenden, &TF_Gebuhr::M_BeendenClick);
    on(M_ansehen1, &TF_Gebuhr::M_ansehen1Click);
    on(M_Statistik, &TF_Gebuhr::M_StatistikClick);
    on(abrechnen2, &TF_Gebuhr::Abrechnen1Click);
    on(Lschen1, &TF_Gebuhr::B_LogbuchClick);
    on(M_Com1, &TF_Gebuhr::M_Com1Click);
    on(M_Com2, &TF_Gebuhr::M_Com2Click);
    on(M_Tone, &TF_Gebuhr::M_ToneClick);
    on(M_Pulse, &TF_Gebuhr::M_PulseClick);
    on(M_Initstring, &TF_Gebuhr::M_InitstringClick);
    on(M_Anrufmonitor, &TF_Gebuhr::M_AnrufmonitorClick);
    on(M_UeberModem, &TF_Gebuhr::M_UeberModemClick);
    on(M_UeberRouter, &TF_Gebuhr::M_UeberRouterClick);
    on(M_UeberDesktop, &TF_Gebuhr::M_UeberDesktopClick);
    on(M_Router, &TF_Gebuhr::M_RouterClick);
    on(Editor1, &TF_Gebuhr::Editor1Click);
    on(C_Klingeln, &TF_Gebuhr::C_KlingelnClick);
    on(C_Hinweis, &TF_Gebuhr::C_HinweisClick);
    on(Rest_Ein, &TF_Gebuhr::Rest_EinClick);
    on(Rest_Aus, &TF_Gebuhr::Rest_AusClick);
    on(M_Memo, &TF_Gebuhr::M_MemoClick);
    on(M_Tarif, &TF_Gebuhr::M_TarifClick);
    on(M_Info1, &TF_Gebuhr::M_Info1Click);

    click(B_Start, &TF_Gebuhr::B_StartClick);
    click(B_Ende, &TF_Gebuhr::B_EndeClick);
    click(B_Memo, &TF_Gebuhr::B_MemoClick);
    // The holiday box has no handler of its own: a click runs the same step as the 30-second
    // timer, so the change takes effect at once and not at the next tick.
    click(C_Feiertag, &TF_Gebuhr::Zeit2Timer);
    click(BitBtn1, &TF_Gebuhr::BitBtn1Click);
    click(BitBtn2, &TF_Gebuhr::BitBtn2Click);
    click(BitBtn3, &TF_Gebuhr::BitBtn3Click);
    click(Button[12], &TF_Gebuhr::Button12Click);
    click(B_Dial, &TF_Gebuhr::B_DialClick);
    // The key number is captured by value, so each connection keeps its own i after the loop has
    // moved on.
    for (int i = 1; i <= 11; ++i)
        connect(Button[i], &QAbstractButton::clicked, this, entry([this, i] { KeypadClick(i); }));
    // activated comes only from the user's choice. A setCurrentIndex in code does not rate by
    // itself; selectRegion exists for that.
    connect(C_Region, qOverload<int>(&QComboBox::activated), this, entry([this] { Zeit2Timer(); }));
    connect(C_Adressen, &NameBox::picked, this, entry([this] { C_AdressenClick(); }));
    // textChanged also fires when code changes the text, so picking a phone book entry can run
    // this handler just as typing does.
    connect(E_Nummer, &QLineEdit::textChanged, this, entry([this] { E_NummerChange(); }));
    connect(SpinButton1, &SpinButton::upClick, this, entry([this] { SpinButton1UpClick(); }));
    connect(SpinButton1, &SpinButton::downClick, this, entry([this] { SpinButton1DownClick(); }));
    connect(SpinButton2, &SpinButton::upClick, this, entry([this] { SpinButton2UpClick(); }));
    connect(SpinButton2, &SpinButton::downClick, this, entry([this] { SpinButton2DownClick(); }));
    connect(Zeit1, &platform::Timer::timeout, this, entry([this] { Zeit1Timer(); }));
    connect(Zeit2, &platform::Timer::timeout, this, entry([this] { Zeit2Timer(); }));

    // B_Start is the window's default button; a focused push button takes Enter itself.
    // Enter is caught before the focused control sees it (so a typed name is not confirmed
    // into a pick), but never in an open drop-down list, which is a window of its own.
    for (QWidget* w : centralWidget()->findChildren<QWidget*>())
        if (!qobject_cast<QPushButton*>(w))
            w->installEventFilter(this);
}

// Sees the keys of the widgets that wireHandlers found below the central widget, push buttons
// excepted. A control added after that needs its own installEventFilter, or Enter goes to the
// control first. Returning true ends the key's way here, so the watched control never gets it.
bool TF_Gebuhr::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        auto* w = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && w && w->window() == this) {
            pressEnter();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// Catches Enter when no filtered control or push button took it, for example when the window
// itself has the focus.
void TF_Gebuhr::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        pressEnter();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

// A focused, enabled push button wins; otherwise B_Start is pressed, and if that is disabled
// nothing happens. With the cursor in E_Nummer, Enter thus starts the meter. click() emits
// clicked, so the handler runs behind the same boundary as with the mouse.
void TF_Gebuhr::pressEnter() {
    if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled()) {
        b->click();
        return;
    }
    if (B_Start->isEnabled())
        B_Start->click();
}

// Each dialog is made only while its pointer is null, so this may be called again at any time, as
// M_Info1Click does. AdressenDlg and OptionsDlg are built from the state, so the first call
// belongs after the constructor, when FormCreate has read the settings.
void TF_Gebuhr::createDialogs() {
    if (!AboutBox1)
        AboutBox1 = new TAboutBox1(this);
    if (!AdressenDlg)
        AdressenDlg = new TAdressenDlg(this, st_.ModemInit, *sv_.boxes);
    if (!OptionsDlg)
        OptionsDlg = new TOptionsDlg(this, st_.EditorProgram, *sv_.boxes);
    if (!MemoDlg)
        MemoDlg = new TMemoDlg(this, *sv_.boxes);
}

bool TF_Gebuhr::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        // The steps share one boundary: if following the holiday fails, the tariff check and the
        // rating are left out for this activation, but the event still reaches QMainWindow. The
        // flag is set before Zeit2Timer so that this very run finds it, and not the one up to 30
        // seconds later.
        guarded([this] {
            followHoliday(sv_.clock->now().date(), true);
            st_.TariffCheckDue = true; // tarife.txt may have changed meanwhile
            Zeit2Timer();
        });
    }
    return QMainWindow::event(e);
}

void TF_Gebuhr::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!firstShown_) {
        // A show event also comes when a minimised window is restored, so the flag limits this to
        // the first one. It is set before the handler runs, so a failure there is not repeated at
        // the next show.
        firstShown_ = true;
        guarded([this] { Zeit2Timer(); });
    }
}

void TF_Gebuhr::setTitle(const QString& title) {
    if (Application* app = Application::instance())
        app->setTitle(title);
}

void TF_Gebuhr::showError(const QString& text) {
    sv_.boxes->standardError(text);
}

// Writes the total with the regional decimal separator, replacing the fixed "0.00" that buildUi
// put there.
void TF_Gebuhr::showGesamt(double value) {
    platform::setFittingText(L_GesamtDM,
                             platform::fmt::fixed(value, 7, 2, sv_.regional.decimalSeparator), 16);
}

void TF_Gebuhr::showMark(QAction* action, bool checked) {
    // setChecked would emit toggled; the blocker holds that back and restores the action's former
    // state at the end of the function.
    const QSignalBlocker block(action);
    action->setChecked(checked);
}

// The item must belong to a group, since actionGroup() is used without a test for null. For M_Com1
// the loop marks Com1 and clears Com2. It writes every mark afresh, so it also repairs the one a
// click on the marked item has just taken off.
void TF_Gebuhr::markInGroup(QAction* item) {
    for (QAction* a : item->actionGroup()->actions())
        showMark(a, a == item);
}

// ---- Start-up ------------------------------------------------------------------------

void TF_Gebuhr::FormCreate() {
    // Defaults come first, and the files read below may replace them. Most steps run in guarded,
    // which has already shown the error box when it returns false. Where that leads to a return,
    // the later steps stay undone and the window keeps what was set up so far.
    st_.LogbookFileName = QStringLiteral("logbuch.txt");
    st_.PhoneBookFileName = QStringLiteral("adressen.adr");
    st_.SettingsFileName = QStringLiteral("dorsval.ini");
    st_.DialMethod.set(settingsfile::Method::Pulse);
    st_.ComPortNo.set(settingsfile::Port::Com2);
    st_.TotalDM = 0;
    // The table is loaded before the region is set because defaultRegion depends on it. The file
    // has just been read, so no further check is due. Setting the index rates nothing yet; that
    // follows at the first show event.
    guarded([this] { loadTariffFile(); });
    st_.TariffCheckDue = false;
    C_Region->setCurrentIndex(defaultRegion());

    // There are three ways on. With enough space everything below runs. If the user goes on
    // without it, LoadConf still runs, but settings, logbook and phone book are neither read nor
    // created. If the user declines, even LoadConf is skipped and quitRequested_ is set.
    const bool spaceOk = freeSpaceCheck();
    if (!quitRequested_)
        guarded([this] { LoadConf(); });
    if (!spaceOk)
        return;
    // On a failure SettingsLoaded is not set, which later keeps SaveSettings from overwriting a
    // file that could not be read.
    if (!guarded([this] { LoadSettings(); }))
        return;

    // A port or method the file names in a text of its own calls no handler: the marks stay
    // as built, and the dial takes what that text stands for.
    if (!st_.ComPortNo.unknownText()) {
        if (st_.ComPortNo.value() == settingsfile::Port::Com2)
            M_Com2Click();
        else
            M_Com1Click();
    }
    if (!st_.DialMethod.unknownText()) {
        if (st_.DialMethod.value() == settingsfile::Method::Tone)
            M_ToneClick();
        else
            M_PulseClick();
    }
    // Called directly, because setting the menu mark alone would not run the handler.
    if (st_.RestTimeOn.value())
        Rest_EinClick();
    else
        Rest_AusClick();

    showGesamt(st_.TotalDM);

    if (!guarded([this] {
            if (!platform::files::isPresent(st_.logbookFile()))
                CreateLogbook();
        }))
        return;
    // A total of another currency than the table's: the accounting is offered first.
    guarded([this] { takeTotalCurrency(); });
    // Runs whether or not the step before it succeeded, as that result is not tested.
    showCurrencies();
    if (!guarded([this] {
            if (platform::files::isPresent(st_.phoneBookFile()))
                LoadPhoneBook();
            else
                platform::files::createEmpty(st_.phoneBookFile());
            // Reached only when loading or creating the file raised no error, so the flag is not
            // set for a phone book that could not be read.
            st_.PhoneBookLoaded = true;
        }))
        return;
    if (!guarded([this] { startupSelection(); }))
        return;

    // These come last, so after an early return above the three marks stay off as built, whatever
    // the settings say. No handler runs here, and the settings themselves stay untouched.
    C_Klingeln->setChecked(st_.RingOn.value());
    C_Hinweis->setChecked(st_.NoticeOn.value());
    M_Memo->setChecked(st_.MemoOn.value());

    // The router's call monitor: off, no socket is ever opened.
    if (st_.CallMonitorOn)
        guarded([this] { applyCallMonitor(); });
}

bool TF_Gebuhr::freeSpaceCheck() {
    // The current folder is the one that counts, since relative names such as dorsval.ini are
    // resolved against it. The division drops the remainder: 51199 bytes give 49 KB and the
    // question, 51200 give 50 and pass.
    const qint64 kb = sv_.disk->freeBytes(QDir::currentPath()) / 1024;
    if (kb >= 50)
        return true;
    const bool goOn = sv_.boxes->freeSpaceQuestion(
        QStringLiteral("Sie verfügen nur über %1 KB freien Speicher trotzdem weitermachen?")
            .arg(kb));
    // Both answers return false, and the caller tells them apart by quitRequested_. Going on sets
    // NoBackup, which turns SaveSettings into a no-op for this run.
    if (!goOn) {
        quitRequested_ = true;
        return false;
    }
    sv_.boxes->notice(QStringLiteral("Eine Sicherung der Daten ist nicht möglich!"));
    st_.NoBackup = true;
    return false;
}

void TF_Gebuhr::startupSelection() {
    // An empty phone book gives -1, no entry. The index is read back and given to the other two
    // boxes, so that name, number and region belong to the same entry.
    C_Adressen->setItemIndex(C_Adressen->count() > 0 ? 0 : -1);
    const int picked = C_Adressen->itemIndex();
    E_Nummer->setItemIndex(picked);
    C_Region1->setItemIndex(picked);
    // No region from the phone book: the built-in table's first, or the file's own default.
    if (C_Region1->text().isEmpty())
        C_Region1->setText(QString::number(st_.TariffTable ? defaultRegion() : 0));
    // Applied last, after any E_NummerChange that the new number set off, so the entry's region
    // follows a region chosen by prefix.
    applyRegionText(C_Region1->text());
}

void TF_Gebuhr::LoadSettings() {
    namespace files = platform::files;
    const bool sound = files::isPresent(QStringLiteral("Klingeln.wav"));
    if (files::isPresent(st_.SettingsFileName)) {
        files::TextFile file(st_.SettingsFileName);
        settingsfile::parse(st_, file.reader());
        file.close();
        // Without the sound file ringing is switched off even if the settings ask for it, and the
        // next SaveSettings writes it down that way.
        if (!sound)
            st_.RingOn.set(false);
    } else {
        st_.NoticeOn.set(true);
        st_.RingOn.set(sound);
        st_.RestTimeOn.set(true);
        st_.MemoOn.set(false);
        // First start: the file is written from a copy, and port, method, init string and editor
        // go into the state only after the save. If the save throws, those four keep their earlier
        // values and SettingsLoaded is not set.
        GebuhrState first = st_;
        first.ComPortNo.set(settingsfile::Port::Com2);
        first.DialMethod.set(settingsfile::Method::Pulse);
        first.ModemInit.clear();
        // The desktop's opener shows the logbook in the user's text editor.
        first.EditorProgram = QStringLiteral("xdg-open");
        files::atomicSave(st_.SettingsFileName, settingsfile::serialize(first, true));
        st_.ComPortNo = first.ComPortNo;
        st_.DialMethod = first.DialMethod;
        st_.ModemInit.clear();
        st_.EditorProgram = first.EditorProgram;
    }
    st_.SettingsLoaded = true;
}

void TF_Gebuhr::SaveSettings() {
    // Nothing is written when the user went on without disk space, or when the settings were never
    // read, since the defaults in memory would then replace the user's file. A file removed while
    // the program runs is not made again here; the next start writes a new one.
    if (st_.NoBackup || !st_.SettingsLoaded)
        return;
    if (!platform::files::isPresent(st_.SettingsFileName))
        return;
    platform::files::atomicSave(st_.SettingsFileName, settingsfile::serialize(st_));
}

// ---- Exit and About --------------------------------------------------------------------

void TF_Gebuhr::B_EndeClick() {
    // Saves the phone book, the settings and the configuration in this order, and closes only if
    // all three succeed. A failure shows its error box and leaves the window open, while files
    // saved before it stay saved. A phone book or settings file that no longer exists is skipped,
    // not recreated.
    if (!guarded([this] {
            if (platform::files::isPresent(st_.phoneBookFile()))
                SavePhoneBook();
        }))
        return;
    if (!guarded([this] {
            if (platform::files::isPresent(st_.SettingsFileName))
                SaveSettings();
        }))
        return;
    if (!guarded([this] { SaveConf(); }))
        return;
    close();
}

// Closes directly: the three saves belong to B_EndeClick and are not run from here.
void TF_Gebuhr::M_BeendenClick() {
    close();
}

void TF_Gebuhr::M_Info1Click() {
    // Makes sure AboutBox1 exists before it is used; if the dialogs are there already, this does
    // nothing.
    createDialogs();
    sv_.boxes->execDialog(AboutBox1);
}
