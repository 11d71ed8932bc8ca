/*
 * Checks FolderBrowse::PickFolder by answering the real folder chooser from a zero-delay timer,
 * which fires only once PickFolder is running the dialog's modal event loop. Every way of
 * dismissing the chooser must give an empty string, and its title must be the prompt passed in. An
 * accepted folder must come back as a cleaned path without a trailing slash.
 */
#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "jury/conversion/folderbrowse.h"

namespace {

// Answers the folder chooser that FolderBrowse opens, from inside its modal loop.
QString pickWith(const QString &prompt, const std::function<void(QFileDialog *)> &answer,
                 QString *title) {
    QWidget owner;
    owner.show();
    // The owner is the timer's context: if PickFolder returned without running an event loop, the
    // owner would be destroyed first and the callback, which holds references to locals, would
    // never run.
    QTimer::singleShot(0, &owner, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            qFatal("no folder chooser shown");
        *title = dialog->windowTitle();
        answer(dialog);
    });
    FolderBrowse browse;
    return browse.PickFolder(&owner, prompt);
}

}  // namespace

class TstFolderBrowse : public QObject {
    Q_OBJECT
private slots:
    void cancelGivesEmptyText_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("close box") << "close";
    }
    void cancelGivesEmptyText() {
        QFETCH(QString, how);
        QString title;
        const QString prompt = QStringLiteral("【请指定源文件路径……】");
        QCOMPARE(pickWith(
                     prompt,
                     [&](QFileDialog *dialog) {
                         // The three data rows cover reject(), the Escape key and closing the
                         // window, and each must give the same empty result.
                         if (how == QLatin1String("escape"))
                             QTest::keyClick(dialog, Qt::Key_Escape);
                         else if (how == QLatin1String("close"))
                             dialog->close();
                         else
                             dialog->reject();
                     },
                     &title),
                 QString());
        QCOMPARE(title, prompt);
    }

    void chosenFolderComesBackWithoutTrailingSlash() {
        QTemporaryDir dir;
        QString title;
        const QString chosen = pickWith(
            QStringLiteral("请选择文件夹："),
            [&](QFileDialog *dialog) {
                // The folder is set with a trailing slash appended, so the comparison below shows
                // that PickFolder returns it in QDir::cleanPath form.
                dialog->setDirectory(dir.path() + QLatin1Char('/'));
                static_cast<QDialog *>(dialog)->accept();
            },
            &title);
        QCOMPARE(chosen, QDir::cleanPath(dir.path()));
        QVERIFY(!chosen.endsWith(QLatin1Char('/')));
    }
};

QTEST_MAIN(TstFolderBrowse)
#include "tst_folderbrowse.moc"
