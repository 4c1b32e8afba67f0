#pragma once

#include <QString>
#include <exception>

namespace platform {

// A failure that ends the running handler; its text goes into the standard error box
// (which appends the ".").
class Failure : public std::exception {
public:
    explicit Failure(QString text) : text_(std::move(text)) {}
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return "failure"; }

private:
    QString text_;
};

// "Datei nicht gefunden", "Dateizugriff verweigert", ..., "I/O-Fehler N" chosen from errno.
QString ioErrorText(int err);
[[noreturn]] void throwIo(int err);

QString badNumberText();                       // "Ungültige numerische Eingabe"
QString notAnIntegerText(const QString& text); // "'%s' ist kein gültiger Integerwert"

// Whole-number conversion of a control's text; throws Failure(notAnIntegerText(text)).
// Accepts leading blanks, an optional sign, decimal digits or "$" and hex digits, 32-bit range.
int toInteger(const QString& text);

} // namespace platform
