/*
 * Opens a file in the desktop's default application by running xdg-open and mapping its exit code
 * to an outcome. No shell is involved, and the call waits at most five seconds for the start and
 * five more for the finish.
 */
#include "xdgfileopener.h"

#include <QFileInfo>
#include <QProcess>

namespace {
constexpr int kWaitMs = 5000;
}

ActionOutcome XdgFileOpener::openFile(const QString &path) {
    const QFileInfo info(path);
    // A missing path is refused before any process is started.
    if (!info.exists())
        return ActionOutcome::refused(QStringLiteral("文件“") + path + QStringLiteral("”不存在"));
    // An absolute path never reads as an option.
    auto *process = new QProcess;
    process->start(QStringLiteral("xdg-open"), {info.absoluteFilePath()});
    if (!process->waitForStarted(kWaitMs)) {
        delete process;
        return ActionOutcome::refused(QStringLiteral("无法启动 xdg-open"));
    }
    // Still running after five seconds counts as opened. The process object is not deleted while
    // it runs; it deletes itself once xdg-open finishes.
    if (!process->waitForFinished(kWaitMs)) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return ActionOutcome::done();
    }
    // A crash maps to -1 and so falls to the generic failure message.
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    switch (code) {
        case 0:
            return ActionOutcome::done();
        case 2:
            return ActionOutcome::refused(QStringLiteral("文件“") + path +
                                          QStringLiteral("”不存在"));
        case 3:
            return ActionOutcome::refused(QStringLiteral("没有找到打开此类文件的程序"));
        default:
            return ActionOutcome::refused(
                QStringLiteral("打开文件的程序没有成功（xdg-open 返回 %1）").arg(code));
    }
}
