#pragma once

#include <QString>
#include <QStringList>

class DocumentOpener;
class QWidget;

// File name of the manual in AppDir.
inline const char kManualFileName[] = "晷衡系统使用说明书.html";

// Opens AppDir + "晷衡系统使用说明书.html" in the default browser; a missing file does nothing.
void ShowHelp();
// Opens one of the two configured download pages (1 or 2); an empty address does nothing.
void OpenDownloadPage(int page, QWidget *owner = nullptr);

// The same through a given opener and program folder (appDir ends in '/').
void ShowHelp(DocumentOpener &opener, const QString &appDir);
void OpenDownloadPage(int page, DocumentOpener &opener);
// The same with the addresses of pages 1 and 2 given.
void OpenDownloadPage(int page, DocumentOpener &opener, const QStringList &addresses);
// The configured address of download page 1 or 2; empty when none is set.
QString downloadPageAddress(int page);

// The opener ShowHelp() and OpenDownloadPage(page, owner) use: xdg-open unless a test put a
// fake in its place. nullptr restores xdg-open.
void setDefaultDocumentOpener(DocumentOpener *opener);
DocumentOpener &defaultDocumentOpener();
