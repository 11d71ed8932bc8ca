#pragma once

#include <QSet>
#include <QStringList>

#include "shared/audio/waveplayer.h"

// Records the player commands in order ("close", "open:<path>", "play"); clips listed in
// `missing` fail to open, and every clip lasts `length` ms unless `lengths` says otherwise.
class FakeWavePlayer : public WavePlayer {
public:
    QStringList calls;
    QSet<QString> missing;
    QHash<QString, qint64> lengths;
    qint64 length = 1000;
    QString openPath;

    void close() override {
        calls.append(QStringLiteral("close"));
        openPath.clear();
    }
    bool open(const QString &path, QString *error) override {
        calls.append(QStringLiteral("open:") + path);
        if (missing.contains(path)) {
            if (error)
                *error = QStringLiteral("找不到文件：") + path;
            return false;
        }
        openPath = path;
        return true;
    }
    bool play(QString *error) override {
        calls.append(QStringLiteral("play"));
        if (openPath.isEmpty()) {
            if (error)
                *error = QStringLiteral("没有打开的声音文件。");
            return false;
        }
        return true;
    }
    qint64 lengthMs() const override { return lengths.value(openPath, length); }
};
