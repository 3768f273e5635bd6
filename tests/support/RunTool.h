#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

// Running a command-line tool from a test and waiting for it.
namespace galbures::test {

struct ToolOptions {
    int timeoutMs = 120000;
    // The test's own environment unless set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// How a tool run ended.
struct ToolRun {
    QString command; // the program and its arguments, for messages
    bool started = false;
    bool finished = false; // ended by itself within the time limit
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString processError; // why it did not start, or why it was stopped

    // Ended within the time limit with exit code 0.
    bool ok() const { return finished && !crashed && exitCode == 0; }
    // The command and everything it said, for a failure message.
    std::string report() const;
};

// Runs the tool to its end, or kills it after the time limit. Never throws.
ToolRun TryTool(const QString &program, const QStringList &arguments,
                const ToolOptions &options = {});

// Runs the tool and returns its standard output. Throws std::runtime_error
// with its report when it fails or outlasts `timeoutMs`.
QByteArray RunTool(const QString &program, const QStringList &arguments, int timeoutMs = 120000);

} // namespace galbures::test
