#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

// The drive, folder and file lists of a file-choosing frame, as the setup dialog and the
// conversion dialog show them: the mounted volumes, the path from the root down to the open
// folder with its subfolders, and the files of the chosen folder that match the patterns.
// The dialog owns the three controls and lays them out; this object fills them and follows the
// user's choices. A click on a file is left to the dialog (fileFolder() tells its folder).
class FolderLists : public QObject {
    Q_OBJECT
public:
    FolderLists(QComboBox *drive, QListWidget *folders, QListWidget *files, QObject *parent);

    // The controls of a file-choosing frame as both dialogs name them: the drive list "Drive1"
    // (wide enough for `driveChars` characters, so that a long mount path does not push the file
    // list aside), the 选择路径 button named `pickName`, the folder list "Dir1" and the file list
    // "File1", and the FolderLists that fills them, owned by `owner`.
    struct Controls {
        QComboBox *drive;
        QPushButton *pick;
        QListWidget *folders;
        QListWidget *files;
        FolderLists *lists;
    };
    static Controls makeControls(QWidget *frame, const QString &pickName, int driveChars,
                                 QObject *owner);

    // The mounted volumes offered by the drive list: "/" first, then the other real file systems
    // (pseudo file systems such as /proc, /sys and /dev are left out).
    static QStringList volumeRoots();

    // File name patterns such as "*.mdb" (matched regardless of letter case); "*.*" lists every
    // file. Refills the file list.
    void setPatterns(const QStringList &patterns);
    // The full path of the file to keep marked when the file list is filled again.
    void setMarkedFile(std::function<QString()> marked) { m_markedFile = std::move(marked); }

    // Fills the drive list and opens folder in the folder list (the first showing).
    void start(const QString &folder);
    // Lists volumes, folders and files afresh, keeping the open folder and the file list's folder
    // (a later showing); a folder removed meanwhile gives way to the nearest one above it.
    void refresh();
    // Opens folder: the folder list shows it, the file list its files, the drive list its volume.
    void showFolder(const QString &folder);

    QString openFolder() const { return m_openFolder; }
    // The folder whose files the file list shows.
    QString fileFolder() const { return m_fileFolder; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillVolumeList();
    void driveChanged(int index);
    void folderChosen(QListWidgetItem *item);
    void folderOpened(QListWidgetItem *item);
    void fillFileList(const QString &folder);
    QString volumeOf(const QString &folder) const;
    void selectVolumeOf(const QString &folder);

    QComboBox *m_drive;
    QListWidget *m_folders;
    QListWidget *m_files;
    QStringList m_patterns{QStringLiteral("*.mdb")};
    std::function<QString()> m_markedFile;
    QString m_openFolder;
    QString m_fileFolder;
    // The last folder visited on each volume, like a drive's current folder.
    QHash<QString, QString> m_volumeFolders;
};
