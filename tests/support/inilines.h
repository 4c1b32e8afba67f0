#pragma once

#include <QByteArray>

#include <array>

// The bytes of a dorsval.ini, built line by line. Unset lines hold what a first run writes;
// values are taken as bytes, as the file holds them.
//   IniLines{}.editor("ed").total("   7.50").bytes()
class IniLines {
public:
    IniLines& comPort(const QByteArray& v) { return set(0, v); }
    IniLines& dialMethod(const QByteArray& v) { return set(1, v); }
    IniLines& modemInit(const QByteArray& v) { return set(2, v); }
    IniLines& editor(const QByteArray& v) { return set(3, v); }
    IniLines& total(const QByteArray& v) { return set(4, v); }
    IniLines& logbook(const QByteArray& v) { return set(5, v); }
    IniLines& phoneBook(const QByteArray& v) { return set(6, v); }
    IniLines& notice(const QByteArray& v) { return set(7, v); }
    IniLines& ring(const QByteArray& v) { return set(8, v); }
    IniLines& restTime(const QByteArray& v) { return set(9, v); }
    IniLines& memo(const QByteArray& v) { return set(10, v); }

    // The first `count` lines, each followed by CR LF: a whole file unless a test cuts it.
    QByteArray bytes(int count = 11) const {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += lines_[i] + "\r\n";
        return out;
    }

private:
    IniLines& set(int line, const QByteArray& v) {
        lines_[line] = v;
        return *this;
    }
    std::array<QByteArray, 11> lines_{"2",           "Pulse",        "",     "xdg-open", "0",
                                      "logbuch.txt", "adressen.adr", "true", "false",    "true",
                                      "false"};
};
