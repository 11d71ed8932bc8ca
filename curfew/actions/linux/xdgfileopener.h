#pragma once

#include "curfew/actions/fileopener.h"

// xdg-open with the file as its one argument (no shell), its exit code read: 0 opened, 2 no such
// file, 3 no program for it, 4 the program failed. An opener still running after a few seconds
// has started the application and is left to finish on its own.
class XdgFileOpener : public FileOpener {
public:
    ActionOutcome openFile(const QString &path) override;
};
