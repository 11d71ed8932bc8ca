#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs mounted on a fresh temporary folder for the life of the object, to give a test a
// read-only or a full file system. Mounting needs root rights; where it fails, isMounted() is false
// and whyNot() says why, so the test can skip with that message.
class ScratchMount {
public:
    // options: tmpfs mount options, e.g. "size=64k" or "ro".
    explicit ScratchMount(const QString &options);
    ~ScratchMount();
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    // The mounted folder, without a trailing '/'.
    QString path() const { return m_dir.path(); }
    // Remounts with other options (e.g. "remount,ro" after filling in files).
    bool remount(const QString &options);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
