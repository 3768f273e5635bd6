/*
 * Runs a command-line tool synchronously and records how it ended. TryTool fills a ToolRun step by
 * step and leaves the judgement to its caller; RunTool turns any run that is not ok() into an
 * exception carrying report().
 */
#include "RunTool.h"

#include <QProcess>

#include <stdexcept>

namespace galbures::test {

std::string ToolRun::report() const
{
    // The tests follow the order in which a run proceeds, since a later field means something only
    // if the earlier steps succeeded: exitCode is still -1 for a tool that never started.
    QString text = command;
    if (!started)
        text += QStringLiteral(" did not start");
    else if (!finished)
        text += QStringLiteral(" did not finish");
    else if (crashed)
        text += QStringLiteral(" crashed");
    else
        text += QStringLiteral(" exited with ") + QString::number(exitCode);
    if (!processError.isEmpty())
        text += QStringLiteral(" (") + processError + QLatin1Char(')');
    text += QStringLiteral(":\n") + QString::fromLocal8Bit(err) + QString::fromLocal8Bit(out);
    return text.toStdString();
}

ToolRun TryTool(const QString &program, const QStringList &arguments, const ToolOptions &options)
{
    ToolRun run;
    run.command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    QProcess process;
    process.setProcessEnvironment(options.environment);
    // Keeps error output out of `out`, which RunTool returns as the tool's result.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(options.timeoutMs)) {
        run.processError = process.errorString();
        return run;
    }
    run.started = true;
    run.finished = process.waitForFinished(options.timeoutMs);
    if (!run.finished) {
        // Read before kill(), which would itself be recorded as a crash and replace the time-out
        // message.
        run.processError = process.errorString();
        process.kill();
        // Gives the killed process up to 5 s to end, so that it is not still running when
        // `process` is destroyed. What it printed until then is still read below.
        process.waitForFinished(5000);
    } else {
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        // QProcess gives a meaningful exit code only after a normal exit, which is why ok() tests
        // `crashed` as well.
        run.exitCode = process.exitCode();
        if (run.crashed)
            run.processError = process.errorString();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray RunTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ToolOptions options;
    options.timeoutMs = timeoutMs;
    ToolRun run = TryTool(program, arguments, options);
    if (!run.ok())
        throw std::runtime_error(run.report());
    return run.out;
}

} // namespace galbures::test
