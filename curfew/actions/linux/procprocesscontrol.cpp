#include "procprocesscontrol.h"

#include <algorithm>

#include <QFile>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString baseName(const QByteArray &path) {
    const int cut = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return QString::fromLocal8Bit(path.mid(cut + 1));
}

// Wine runs every Windows program through one of its loaders; the program's own path is then the
// first word of the command line ("C:\\Program Files\\Tencent\\QQ.exe").
bool isWineLoader(const QByteArray &name) {
    return name == "wine-preloader" || name == "wine64-preloader" || name == "wine" ||
           name == "wine64";
}

// The first argument of a process's command line. A command line rewritten into one text (no
// second argument) is cut at its first blank, unless it is a Windows path run by Wine.
QByteArray firstArgument(int procFd, const char *pid, bool windowsPath) {
    const QByteArray cmdline = QByteArray(pid) + "/cmdline";
    const int fd = openat(procFd, cmdline.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (got <= 0)
        return QByteArray();
    buffer[got] = '\0';
    QByteArray first(buffer);  // up to the first NUL
    const int blank = first.indexOf(' ');
    if (!windowsPath && blank > 0 && QByteArray(buffer, int(got)).count('\0') <= 1)
        first.truncate(blank);
    return first;
}

// The file name of a process's executable; with a folder, only executables in that folder count.
QString nameOf(int procFd, const char *pid, const QByteArray &folder) {
    char link[4096];
    const QByteArray exe = QByteArray(pid) + "/exe";
    const ssize_t n = readlinkat(procFd, exe.constData(), link, sizeof link);
    if (n > 0) {
        QByteArray target(link, int(n));
        if (target.endsWith(" (deleted)"))
            target.chop(10);
        if (!folder.isEmpty() &&
            (!target.startsWith(folder) || target.indexOf('/', folder.size()) >= 0))
            return QString();
        const QByteArray file = target.mid(target.lastIndexOf('/') + 1);
        if (isWineLoader(file)) {
            const QString windowsName = baseName(firstArgument(procFd, pid, true));
            if (!windowsName.isEmpty())
                return windowsName;
        }
        return QString::fromLocal8Bit(file);
    }
    if (!folder.isEmpty())
        return QString();
    // No executable to read (for example a process of another namespace): the command line.
    return baseName(firstArgument(procFd, pid, false));
}

}  // namespace

namespace {
const QByteArray kProc = QByteArrayLiteral("/proc");
}

ProcProcessControl::ProcProcessControl() = default;

ProcProcessControl::ProcProcessControl(const QString &folder)
    : m_folder(QFile::encodeName(folder.endsWith(QLatin1Char('/')) ? folder
                                                                   : folder + QLatin1Char('/'))) {}

QList<ProcessInfo> ProcProcessControl::ownProcesses() {
    QList<ProcessInfo> result;
    DIR *dir = opendir(kProc.constData());
    if (!dir)
        return result;
    const int fd = dirfd(dir);
    const uid_t me = getuid();
    const pid_t self = getpid();
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] < '1' || name[0] > '9')
            continue;
        char *end = nullptr;
        const long long pid = strtoll(name, &end, 10);
        if (*end != '\0' || pid == self)
            continue;
        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0 || st.st_uid != me)
            continue;
        const QString exe = nameOf(fd, name, m_folder);
        if (!exe.isEmpty())
            result.append({pid, exe});
    }
    closedir(dir);
    std::sort(result.begin(), result.end(),
              [](const ProcessInfo &a, const ProcessInfo &b) { return a.pid < b.pid; });
    return result;
}

bool ProcProcessControl::isOwnAndAlive(qint64 pid) const {
    const QByteArray dir = kProc + '/' + QByteArray::number(pid);
    struct stat st;
    if (stat(dir.constData(), &st) != 0 || st.st_uid != getuid())
        return false;
    QFile statFile(QFile::decodeName(dir + "/stat"));
    if (!statFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = statFile.readAll();
    const int paren = line.lastIndexOf(')');
    if (paren < 0 || paren + 2 >= line.size())
        return false;
    const char state = line.at(paren + 2);
    return state != 'Z' && state != 'X';
}

bool ProcProcessControl::requestEnd(qint64 pid) {
    if (pid <= 0 || pid == getpid() || !isOwnAndAlive(pid))
        return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

bool ProcProcessControl::kill(qint64 pid) {
    if (pid <= 0 || pid == getpid() || !isOwnAndAlive(pid))
        return false;
    if (::kill(pid_t(pid), SIGKILL) != 0)
        return false;
    // SIGKILL cannot be caught; the process is gone (or a zombie) within moments.
    for (int i = 0; i < 200; ++i) {
        if (!isOwnAndAlive(pid))
            return true;
        QThread::usleep(5000);
    }
    return false;
}
