#pragma once

#include <QProgressDialog>
#include <memory>

// A window-modal progress box for work that may take a while: it shows only once the work has
// taken over a second, without a cancel button, and stays until the work is done.
std::unique_ptr<QProgressDialog> delayedProgress(QWidget *owner, const QString &text);
