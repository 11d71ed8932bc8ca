// Writes the workbook and the document of a small review into the folder named by the first
// argument, for office_open.sh to open in an office program.
#include <QCoreApplication>
#include <QDir>

#include "jury/output/documentexport.h"
#include "outputfixtures.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QVector<ReviewItem> items{
        OutputFixtures::item(QStringLiteral("春天的故事"), QStringLiteral("李四"), 85.5f, -1.0f,
                             84.0f, 84.6f),
        OutputFixtures::item(QStringLiteral("茉莉花"), QStringLiteral("王五"), std::nullopt, 0.0f,
                             90.0f, 88.25f)};
    QString error;
    if (!writeResultsWorkbook(folder.filePath(QStringLiteral("results.xlsx")), items,
                              QStringLiteral("【歌手大赛】"), &error) ||
        !writeResultDocument(
            folder.filePath(QStringLiteral("result.docx")),
            {QStringLiteral("【歌手大赛】"), QStringLiteral("春天的故事"), QStringLiteral("李四"),
             QStringLiteral("95"), QStringLiteral("70"), QStringLiteral("84"),
             QStringLiteral("85.5"), QStringLiteral("-1"), QStringLiteral("84.6")},
            &error)) {
        qWarning("%s", qPrintable(error));
        return 1;
    }
    return 0;
}
