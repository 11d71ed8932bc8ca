#pragma once

#include <QUrl>

// Hands a document or web address to the desktop's default application (the shell's "open").
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Starts the opener and returns at once; false when it could not even be started.
    virtual bool open(const QUrl &url) = 0;
};

// xdg-open, started detached with the address as its one argument (never through a shell).
class XdgDocumentOpener : public DocumentOpener {
public:
    bool open(const QUrl &url) override;
};
