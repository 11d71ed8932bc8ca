/*
 * Mounts a tmpfs over a QTemporaryDir using the mount command, keeps a reason whenever that fails,
 * and unmounts it when the object is destroyed.
 */
#include "scratchmount.h"

#include <QProcess>

namespace {

// Fails when mount runs past 10 s, crashes or exits non-zero; the trimmed error output goes to
// *error when one is given.
bool runMount(const QStringList &args, QString *error) {
    QProcess mount;
    mount.start(QStringLiteral("mount"), args);
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

}  // namespace

ScratchMount::ScratchMount(const QString &options) {
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder");
        return;
    }
    QString error;
    m_mounted = runMount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                          options, QStringLiteral("guiheng-test"), m_dir.path()},
                         &error);
    if (!m_mounted)
        m_whyNot = QStringLiteral("cannot mount a tmpfs here (%1)").arg(error);
}

// Only a folder this object mounted is unmounted, whatever umount returns; QTemporaryDir's
// destructor then removes the folder.
ScratchMount::~ScratchMount() {
    if (m_mounted) {
        QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
}

// Adds the remount keyword itself, and returns false without running mount when nothing was
// mounted.
bool ScratchMount::remount(const QString &options) {
    return m_mounted &&
           runMount({QStringLiteral("-o"), QStringLiteral("remount,") + options, m_dir.path()},
                    nullptr);
}
