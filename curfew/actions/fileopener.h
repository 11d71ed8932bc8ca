#pragma once

#include "actionoutcome.h"

// Opens a file with the desktop's default application for it.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual ActionOutcome openFile(const QString &path) = 0;
};
