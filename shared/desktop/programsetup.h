#pragma once

#include <QFont>
#include <QStringList>

class QApplication;

// Loads Qt's Simplified Chinese texts whatever the locale, so standard buttons read
// 是/否/确定/取消.
void installChineseTranslations(QApplication &app);

// A font of the original face names: "宋体" → Noto Serif CJK SC, "楷体_GB2312"/"黑体" → the nearest
// Noto CJK face.
QFont suiteFont(const QString &face, qreal pointSize, bool bold = false);
// The family list suiteFont() sets for a face name, best first.
QStringList suiteFontFamilies(const QString &face);
