#pragma once

#include <QUrl>

// Hands a document or web address to the desktop's default application (the shell's "open").
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Starts the opener and returns at once; false when it could not even be started.
    virtual bool open(const QUrl &url) = 0;
    // Opens a local file with the desktop's default application for its type; false when no
    // application is set up for that type or none could be started.
    virtual bool openFile(const QString &path) { return open(QUrl::fromLocalFile(path)); }
};

// xdg-open, started detached with the address as its one argument (never through a shell).
class XdgDocumentOpener : public DocumentOpener {
public:
    bool open(const QUrl &url) override;
    // xdg-open itself may wait for the application to end, so the default application is asked
    // of xdg-mime first and xdg-open is then started detached.
    bool openFile(const QString &path) override;
};
