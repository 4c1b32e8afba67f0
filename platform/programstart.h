#pragma once

#include <QString>
#include <QStringList>
#include <set>
#include <sys/types.h>

namespace platform {

// Result codes of a start, as the launcher's callers know them: above 32 the program runs,
// 32 or less is the reason it does not.
enum StartCode : quint16 {
    StartFileNotFound = 2,
    StartPathNotFound = 3,
    StartAccessDenied = 5,
    StartOutOfMemory = 8,
    StartNoAssociation = 31,
    StartStarted = 33,
};

struct StartOutcome {
    quint16 result = 0;
    qint64 pid = 0; // the started program's process id; 0 when nothing was started
};

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Starts a program or opens a document. directory is the working directory of the
    // started program, empty meaning ours. asChild: the program stays our direct child, to
    // be asked about with isRunning; otherwise it is detached and never ends with us.
    virtual StartOutcome start(const QString& fileName, const QString& parameters,
                               const QString& directory, bool asChild) = 0;
    // Whether a direct child started with asChild still runs. Reaps it once it has ended.
    virtual bool isRunning(qint64 pid) = 0;
};

// fork/posix_spawn without a shell; documents go to xdg-open.
class PosixProgramStarter : public ProgramStarter {
public:
    StartOutcome start(const QString& fileName, const QString& parameters, const QString& directory,
                       bool asChild) override;
    bool isRunning(qint64 pid) override;

private:
    std::set<pid_t> children_;
};

// Splits a parameter text into arguments by the word rules of the POSIX shell: blanks
// separate, single quotes take everything literally, double quotes keep backslash escapes
// only for $ ` " \ and line ends, a backslash outside quotes takes the next character
// literally. Nothing is expanded. An unterminated quote runs to the end of the text.
QStringList splitArguments(const QString& text);

// Quotes text so that splitArguments (or a shell) reads it back as exactly one argument.
QString quoteArgument(const QString& text);

} // namespace platform
