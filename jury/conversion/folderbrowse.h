#pragma once

#include <QString>

class QWidget;

// Chooses a folder: the setup dialog's 浏览 and 选择路径 and the conversion dialog's path buttons.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Shows the chooser modal to owner with prompt as its title and returns the chosen folder with
    // '/' separators and without a trailing '/' (the root stays "/"), or an empty text when the
    // user cancels or the folder has no file-system path.
    virtual QString PickFolder(QWidget *owner, const QString &prompt) = 0;
};

// The desktop's own folder chooser. It starts without a preselected folder and offers only real
// folders; the prompt is passed unchanged, however long.
class FolderBrowse : public FolderPicker {
public:
    QString PickFolder(QWidget *owner, const QString &prompt) override;
};
