#pragma once

#include <QString>

// What became of a request to the system: done, or refused with the reason in Chinese.
struct ActionOutcome {
    bool ok = true;
    QString reason;

    static ActionOutcome done() { return {}; }
    static ActionOutcome refused(const QString &why) { return {false, why}; }
};
