#pragma once

#include <QList>
#include <QUrl>

#include "shared/desktop/documentopener.h"

// Records every address it is asked to open.
class FakeDocumentOpener : public DocumentOpener {
public:
    QList<QUrl> opened;
    bool result = true;
    bool open(const QUrl &url) override {
        opened.append(url);
        return result;
    }
};
