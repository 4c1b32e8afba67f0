#pragma once

#include "support/programrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>

// The real main window in a fresh working directory, for the benchmarks; none of its boxes
// may open.
class Rig {
public:
    // prepare puts the files the run starts with into the directory.
    explicit Rig(const std::function<void(const QDir&)>& prepare = {}) {
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        if (prepare)
            prepare(QDir(dir_.path()));
        run_.start();
        QCoreApplication::processEvents();
    }
    ~Rig() {
        run_.stop();
        QDir::setCurrent(oldCwd_);
    }

    TF_Gebuhr* window() const { return run_.window(); }
    FakeClock& clock() { return run_.clock; }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString oldCwd_;
    ProgramRun run_;
};
