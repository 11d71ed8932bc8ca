/*
 * Keeps three Qt widgets of a file-choosing frame in step: a combo box of mounted volumes, a list
 * showing the path from / down to the open folder followed by its subfolders, and a list of the
 * matching files in the chosen folder. Every change of folder passes through showFolder, which
 * records the folder, selects its volume, rebuilds the folder list and calls fillFileList; the
 * drive and folder signals lead back there. QSignalBlocker guards each programmatic change, so
 * filling one list never re-enters the handlers. An event filter adds Enter-to-open on the folder
 * list and hover tooltips on both lists.
 */
#include "folderlists.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>

#include "jury/reviewdb/plaintext.h"
#include "shared/desktop/appdir.h"

namespace {

// Item data role that holds an entry's full folder path. The shown text differs from it: it is
// indented and, below the root, shows only the last name.
constexpr int PathRole = Qt::UserRole + 1;

// True when folder lies on the volume mounted at root.
bool isOnVolume(const QString &folder, const QString &root) {
    // / holds every folder. Otherwise the folder must be the root itself or start with the root
    // followed by a slash, so /mnt/ab is not taken for a folder on /mnt/a.
    return root == QLatin1String("/") || folder == root ||
           folder.startsWith(withTrailingSlash(root));
}

// Pseudo and system file systems that hold no user files.
bool isPseudoVolume(const QStorageInfo &volume) {
    // Compared exactly against QStorageInfo::fileSystemType(), so the type names here are
    // case-sensitive.
    static const QSet<QByteArray> pseudoTypes = {
        "proc",       "sysfs",     "devtmpfs",  "devpts",  "cgroup",      "cgroup2",
        "securityfs", "pstore",    "debugfs",   "tracefs", "configfs",    "fusectl",
        "mqueue",     "hugetlbfs", "bpf",       "autofs",  "binfmt_misc", "rpc_pipefs",
        "nsfs",       "efivarfs",  "selinuxfs", "ramfs",   "squashfs"};
    if (pseudoTypes.contains(volume.fileSystemType()))
        return true;
    const QString root = volume.rootPath();
    // Mounts at or below these system folders are dropped whatever their type. The root must equal
    // the prefix or continue after a slash, so /devdata would not count as /dev.
    for (const char *system : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"}) {
        const QString prefix = QLatin1String(system);
        // Removable media are mounted below /run/media.
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/'))) {
            // Example: /run/lock is dropped, while a stick mounted at /run/media/<user>/<label>
            // stays in the list.
            if (!root.startsWith(QLatin1String("/run/media/")))
                return true;
        }
    }
    return false;
}

}  // namespace

// Creates the controls as children of frame, so the frame's widget tree deletes them, and the
// FolderLists as a child of owner. The caller still lays them out and calls start.
FolderLists::Controls FolderLists::makeControls(QWidget *frame, const QString &pickName,
                                                int driveChars, QObject *owner) {
    Controls c{};
    c.drive = new QComboBox(frame);
    c.drive->setObjectName(QStringLiteral("Drive1"));
    c.drive->setAccessibleName(QStringLiteral("驱动器"));
    c.drive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c.drive->setMinimumContentsLength(driveChars);
    c.pick = new QPushButton(QStringLiteral("选择路径"), frame);
    c.pick->setObjectName(pickName);
    c.pick->setToolTip(QStringLiteral("选择桌面、我的文档、网上邻居等特殊路径"));
    c.pick->setAutoDefault(false);
    c.folders = new QListWidget(frame);
    c.folders->setObjectName(QStringLiteral("Dir1"));
    c.folders->setAccessibleName(QStringLiteral("文件夹"));
    c.files = new QListWidget(frame);
    c.files->setObjectName(QStringLiteral("File1"));
    c.files->setAccessibleName(QStringLiteral("文件"));
    // Made last, because its constructor connects to the controls already created and installs
    // filters on them.
    c.lists = new FolderLists(c.drive, c.folders, c.files, owner);
    return c;
}

FolderLists::FolderLists(QComboBox *drive, QListWidget *folders, QListWidget *files,
                         QObject *parent)
    : QObject(parent), m_drive(drive), m_folders(folders), m_files(files) {
    // Mouse tracking makes the viewports send MouseMove with no button held, which eventFilter
    // turns into per-entry tooltips. The key filter goes on the list itself, where key presses
    // arrive, not on its viewport.
    m_folders->viewport()->setMouseTracking(true);
    m_folders->viewport()->installEventFilter(this);
    m_folders->installEventFilter(this);
    m_files->viewport()->setMouseTracking(true);
    m_files->viewport()->installEventFilter(this);
    connect(m_drive, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { driveChanged(index); });
    // A click and a change of current entry both refill the file list. The click handler covers
    // clicking the entry that is already current, which raises no currentItemChanged.
    connect(m_folders, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { folderChosen(item); });
    connect(m_folders, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *item) { folderChosen(item); });
    // Activation rebuilds the folder list around the activated folder instead of only refilling
    // the file list.
    connect(m_folders, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { folderOpened(item); });
}

// Uses the file list's folder as it stands. Before start that folder is empty, and fillFileList
// then only clears the list.
void FolderLists::setPatterns(const QStringList &patterns) {
    m_patterns = patterns;
    fillFileList(m_fileFolder);
}

void FolderLists::start(const QString &folder) {
    // The drive list is filled first because showFolder selects a volume by looking its root up in
    // that list.
    fillVolumeList();
    showFolder(folder);
}

void FolderLists::refresh() {
    // Saved before showFolder runs, because showFolder overwrites m_fileFolder with the open
    // folder.
    const QString fileFolder = m_fileFolder;
    fillVolumeList();
    QString folder = m_openFolder;
    // Climbs to the nearest surviving parent: /home/a/gone/sub tries /home/a/gone, then /home/a,
    // and in any case stops at /.
    while (!QDir(folder).exists() && folder != QLatin1String("/"))
        folder = QFileInfo(folder).absolutePath();
    showFolder(folder);
    // Puts the file list back on the folder the user had chosen, if it is still among the listed
    // entries. The blocker stops setCurrentRow from calling folderChosen, so fillFileList runs
    // only here. When that folder is gone, the files of the open folder stay shown.
    for (int row = 0; row < m_folders->count(); ++row) {
        if (m_folders->item(row)->data(PathRole).toString() == fileFolder) {
            const QSignalBlocker blocker(m_folders);
            m_folders->setCurrentRow(row);
            fillFileList(fileFolder);
        }
    }
}

QStringList FolderLists::volumeRoots() {
    // / is always listed first, even when it is not among the mounted volumes reported.
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // cleanPath strips a trailing slash, so a mount reported twice, or a second /, is caught
        // by the contains check.
        const QString root = QDir::cleanPath(volume.rootPath());
        if (!volume.isValid() || !volume.isReady() || isPseudoVolume(volume) ||
            roots.contains(root) || !QFileInfo(root).isDir())
            continue;
        roots.append(root);
    }
    // Sorting from the second entry keeps / at the top. The rest follow in plain string order,
    // e.g. /home before /media/usb.
    std::sort(roots.begin() + 1, roots.end());
    return roots;
}

void FolderLists::fillVolumeList() {
    // Blocked so that clearing and refilling the combo box does not fire currentIndexChanged and
    // send driveChanged into showFolder.
    const QSignalBlocker blocker(m_drive);
    m_drive->clear();
    for (const QString &root : volumeRoots()) {
        const QString name = QStorageInfo(root).name();
        // The text is the root, with the volume's name in brackets when it has one, as in
        // "/media/usb [DATA]". The item data is always the bare root, which findData and
        // driveChanged use.
        m_drive->addItem(name.isEmpty() || root == QLatin1String("/")
                             ? root
                             : root + QStringLiteral(" [") + name + QLatin1Char(']'),
                         root);
    }
    // On the first fill there is no open folder yet, so the process's working folder picks the
    // volume.
    selectVolumeOf(m_openFolder.isEmpty() ? QDir::currentPath() : m_openFolder);
}

QString FolderLists::volumeOf(const QString &folder) const {
    // The longest root that contains folder wins. For /media/usb/docs with roots / and /media/usb,
    // both match and /media/usb is returned. Since / matches anything, the result is empty only
    // while the drive list is empty.
    QString best;
    for (int i = 0; i < m_drive->count(); ++i) {
        const QString root = m_drive->itemData(i).toString();
        if (isOnVolume(folder, root) && root.size() > best.size())
            best = root;
    }
    return best;
}

void FolderLists::selectVolumeOf(const QString &folder) {
    const QSignalBlocker blocker(m_drive);
    // findData gives -1 for an empty root, which leaves the combo box with no selection. The
    // blocker ensures this never calls driveChanged.
    m_drive->setCurrentIndex(m_drive->findData(volumeOf(folder)));
}

void FolderLists::driveChanged(int index) {
    const QString root = m_drive->itemData(index).toString();
    const QFileInfo info(root);
    // Listing a volume's folders needs both read and enter rights (readable and executable). root
    // is also empty when index is -1.
    if (root.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable()) {
        // An unreadable volume: the drive list silently goes back to the folder list's volume.
        selectVolumeOf(m_openFolder);
        return;
    }
    // Returns to the last folder seen on that volume, as showFolder recorded it, or to the root on
    // a first visit.
    QString folder = m_volumeFolders.value(root, root);
    if (!QDir(folder).exists())
        folder = root;
    showFolder(folder);
}

void FolderLists::showFolder(const QString &folder) {
    // Recorded under the volume found in the drive list, so that driveChanged can come back to
    // this folder later.
    m_openFolder = folder;
    selectVolumeOf(folder);
    m_volumeFolders.insert(volumeOf(folder), folder);

    const QSignalBlocker blocker(m_folders);
    m_folders->clear();
    // The path from the root down to the folder, then the folder's subfolders one level deeper.
    QStringList path;
    // For /home/a/b the path is /, /home, /home/a, /home/a/b. split skips empty parts, so doubled
    // or trailing slashes add no steps.
    QString partial = QStringLiteral("/");
    path.append(partial);
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial = withTrailingSlash(partial) + part;
        path.append(partial);
    }
    const QIcon openIcon = m_folders->style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = m_folders->style()->standardIcon(QStyle::SP_DirClosedIcon);
    QListWidgetItem *current = nullptr;
    for (int depth = 0; depth < path.size(); ++depth) {
        // Each step is indented two spaces per depth and shows only its last name. The root, whose
        // file name is empty, shows as /.
        const QString name = depth == 0 ? path[depth] : QFileInfo(path[depth]).fileName();
        auto *item = new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + name);
        item->setData(PathRole, path[depth]);
        item->setToolTip(PlainText::toolTip(path[depth]));
        m_folders->addItem(item);
        current = item;
    }
    // Subfolders are sorted without regard to case and indented one level below the last path
    // step, e.g. eight spaces under /home/a/b.
    const QFileInfoList subfolders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                                QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &sub : subfolders) {
        const QString subPath = withTrailingSlash(folder) + sub.fileName();
        auto *item = new QListWidgetItem(
            closedIcon, QString(path.size() * 2, QLatin1Char(' ')) + sub.fileName());
        item->setData(PathRole, subPath);
        item->setToolTip(PlainText::toolTip(subPath));
        m_folders->addItem(item);
    }
    // The open folder is the last path entry. The blocker keeps setCurrentItem from reaching
    // folderChosen, so the file list is filled directly instead.
    m_folders->setCurrentItem(current);
    fillFileList(folder);
}

void FolderLists::folderChosen(QListWidgetItem *item) {
    if (!item)
        return;
    // Only the file list follows a single selection. The folder list keeps its entries until a
    // folder is opened.
    fillFileList(item->data(PathRole).toString());
}

void FolderLists::folderOpened(QListWidgetItem *item) {
    if (!item)
        return;
    // The list is rebuilt after the view has finished with the activated entry.
    const QString folder = item->data(PathRole).toString();
    // The path is copied out by value, because the clear in showFolder deletes the item.
    QTimer::singleShot(0, this, [this, folder] { showFolder(folder); });
}

void FolderLists::fillFileList(const QString &folder) {
    // Set even for an empty folder, so fileFolder() always reports what the file list stands for.
    m_fileFolder = folder;
    const QSignalBlocker blocker(m_files);
    m_files->clear();
    if (folder.isEmpty())
        return;
    // Patterns match regardless of letter case, as on the file systems the files come from;
    // "*.*" lists every file, with or without an extension.
    QStringList filters;
    for (const QString &pattern : m_patterns)
        filters.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    // Lists files only, sorted by name without regard to case.
    const QStringList names =
        QDir(folder).entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // Asked once per fill; without a callback nothing is marked. A match needs the callback to
    // return the same form of full path, e.g. /data/a.mdb for a.mdb listed in /data.
    const QString marked = m_markedFile ? m_markedFile() : QString();
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name);
        item->setToolTip(PlainText::toolTip(name));
        m_files->addItem(item);
        // The chosen file stays marked when the list is filled again.
        if (withTrailingSlash(folder) + name == marked)
            m_files->setCurrentItem(item);
    }
}

bool FolderLists::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_folders && event->type() == QEvent::KeyPress) {
        // Enter opens the folder under the cursor; the list view would pass the key on to the
        // dialog as well, which would take it for OK.
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Other keys fall through to the base handler and reach the list as usual.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            folderOpened(m_folders->currentItem());
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        // Only while no button is held, so dragging across the list does not keep resetting the
        // tooltip.
        if (move->buttons() == Qt::NoButton) {
            if (watched == m_files->viewport()) {
                // The file tooltip shows the name as listed, and the folder tooltip shows the full
                // path from PathRole. Over empty space the tooltip is cleared.
                const QListWidgetItem *item = m_files->itemAt(move->position().toPoint());
                m_files->setToolTip(item ? PlainText::toolTip(item->text()) : QString());
            } else if (watched == m_folders->viewport()) {
                const QListWidgetItem *item = m_folders->itemAt(move->position().toPoint());
                m_folders->setToolTip(item ? PlainText::toolTip(item->data(PathRole).toString())
                                           : QString());
            }
        }
    }
    // Every event except the Enter key on the folder list continues on to its target.
    return QObject::eventFilter(watched, event);
}
