#include "programsetup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

void installChineseTranslations(QApplication &app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder))
        app.installTranslator(translator);
    else
        delete translator;
}

namespace {

// Kai faces a Linux desktop may carry, best first.
const char *const kKaiFaces[] = {"AR PL UKai CN", "AR PL KaitiM GB", "KaiTi", "楷体"};

QString installedKaiFace() {
    const QStringList families = QFontDatabase::families();
    for (const char *face : kKaiFaces) {
        const QString name = QString::fromUtf8(face);
        if (families.contains(name, Qt::CaseInsensitive))
            return name;
    }
    return QStringLiteral("Noto Serif CJK SC");
}

}  // namespace

QStringList suiteFontFamilies(const QString &face) {
    QString mapped;
    if (face == QStringLiteral("宋体") ||
        face.compare(QStringLiteral("SimSun"), Qt::CaseInsensitive) == 0)
        mapped = QStringLiteral("Noto Serif CJK SC");
    else if (face.startsWith(QStringLiteral("楷体")) ||
             face.compare(QStringLiteral("KaiTi_GB2312"), Qt::CaseInsensitive) == 0)
        mapped = installedKaiFace();
    else if (face == QStringLiteral("黑体") ||
             face.compare(QStringLiteral("SimHei"), Qt::CaseInsensitive) == 0)
        mapped = QStringLiteral("Noto Sans CJK SC");

    QStringList families;
    if (!mapped.isEmpty())
        families << mapped;
    // The original face stays in the list for systems that have it. A second family makes every
    // font of it look up its fallback fonts at once, so a face the system lacks is left out.
    if (!face.isEmpty() && face != mapped && (mapped.isEmpty() || QFontDatabase::hasFamily(face)))
        families << face;
    // Any other face still needs a face with the Chinese characters behind it.
    if (mapped.isEmpty())
        families << QStringLiteral("Noto Sans CJK SC");
    return families;
}

QFont suiteFont(const QString &face, qreal pointSize, bool bold) {
    QFont font;
    font.setFamilies(suiteFontFamilies(face));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
