/*
 * Builds the main window from service objects the fixture owns, then lets a test drive it by
 * object name and look at the files it leaves. The constructor switches the working directory and
 * the application's error boxes before the test body runs; the destructor drops the window and
 * then undoes both. File names given to the helpers resolve inside the temporary directory.
 */
#include "support/appfixture.h"

#include "app/application.h"
#include "app/program.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>

QDateTime wednesdayAt(int h, int m, int s) {
    return QDateTime(QDate(2026, 12, 16), QTime(h, m, s));
}

AppFixture::AppFixture()
    : clock(wednesdayAt(10, 0, 0)), boxes([] {
          Application* app = Application::instance();
          return app ? app->title() : QString();
      }) {
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    // The last exception boundary answers through the seam, as the program's does.
    if (Application* app = Application::instance())
        app->setErrorBoxes(&boxes);
}

AppFixture::~AppFixture() {
    // The window goes first, while the working directory and error boxes it ran with are still in
    // place.
    window_.reset();
    if (Application* app = Application::instance())
        app->setErrorBoxes(nullptr);
    QDir::setCurrent(oldCwd_);
}

platform::Services AppFixture::services() {
    // serial and starter are read here, so a test that puts its own in must do so before start().
    platform::Services sv = platform::Services::of(clock, boxes, disk, sound, *serial, *starter);
    sv.callMonitor = &callMonitor;
    sv.router = &realRouter;
    sv.secrets = &secrets;
    sv.urls = &realUrls;
    sv.regional = regional;
    return sv;
}

TF_Gebuhr* AppFixture::start() {
    // On a second start the old window lives until startProgram returns; call stop() first if the
    // two must not overlap.
    window_ = startProgram(services());
    return window_.get();
}

TF_Gebuhr* AppFixture::startAt(const QDateTime& at) {
    clock.set(at);
    TF_Gebuhr* w = start();
    EXPECT_NE(w, nullptr);
    return w;
}

void AppFixture::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    // A failed ASSERT leaves only this helper; the test body runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray AppFixture::readFile(const QString& name) const {
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

bool AppFixture::exists(const QString& name) const {
    return QFile::exists(path(name));
}

void AppFixture::click(const char* name) {
    auto* b = find<QAbstractButton>(name);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
    b->click();
}

void AppFixture::trigger(const char* name) {
    auto* a = find<QAction>(name);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << name << " is disabled";
    a->trigger();
}

QString AppFixture::text(const char* labelName) const {
    auto* l = window_->findChild<QLabel*>(QLatin1String(labelName));
    return l ? l->text() : QStringLiteral("<no label>");
}

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"';
    for (const char c : b) {
        // Plain char may be signed, and a negative value would give a negative index below. Byte
        // 0xe4 prints as \xe4, from digits 14 and 4.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            *os << "\\r";
        else if (c == '\n')
            *os << "\\n";
        else if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
            static const char hex[] = "0123456789abcdef";
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        } else
            *os << c;
    }
    *os << '"';
}
