#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace platform {

// The message boxes of the program, each kind with its caption, icon and buttons, and the
// modal showing of the program's own dialogs.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // "Information", information icon, "&OK".
    virtual void notice(const QString& text) = 0;
    // "Bestätigen", question icon, "&Ja"/"&Nein"; true only for a press of "&Ja".
    virtual bool question(const QString& text) = 0;
    // "Information", information icon, "&Ja"/"&Nein"; false only for a press of "&Nein".
    virtual bool freeSpaceQuestion(const QString& text) = 0;
    // "Fehler", error icon, "&OK".
    virtual void dialerError(const QString& text) = 0;
    // Caption = application title at this moment, text + ".", stop icon, "&OK".
    virtual void standardError(const QString& text) = 0;
    // Shows one of the program's dialogs modally; returns QDialog's result.
    virtual int execDialog(QDialog* dialog) = 0;
};

class RealMessageBoxes : public MessageBoxes {
public:
    // title() gives the application title for the standard error box.
    explicit RealMessageBoxes(std::function<QString()> title) : title_(std::move(title)) {}
    void setParentWindow(QWidget* parent) { parent_ = parent; }

    void notice(const QString& text) override;
    bool question(const QString& text) override;
    bool freeSpaceQuestion(const QString& text) override;
    void dialerError(const QString& text) override;
    void standardError(const QString& text) override;
    int execDialog(QDialog* dialog) override;

private:
    std::function<QString()> title_;
    QWidget* parent_ = nullptr;
};

} // namespace platform
