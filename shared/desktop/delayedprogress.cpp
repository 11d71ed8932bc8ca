/*
 * Builds a preset progress dialog; the caller owns, advances and destroys it.
 */
#include "delayedprogress.h"

std::unique_ptr<QProgressDialog> delayedProgress(QWidget *owner, const QString &text) {
    auto progress = std::make_unique<QProgressDialog>(text, QString(), 0, 1, owner);
    progress->setWindowTitle(owner ? owner->windowTitle() : QString());
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(1000);
    // Reaching the maximum neither hides nor resets it, so the caller decides when it goes.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    return progress;
}
