#pragma once

// The compound file container of Office 97-2003 documents (a small FAT file system inside one
// file): its directory and the contents of its streams. Every offset and chain is checked
// against the file, so a damaged or hostile file gives an error, never a read outside it.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

class CompoundFile {
public:
    // True when bytes start with the compound file signature.
    static bool hasSignature(const QByteArray &bytes);

    // Reads the header, the allocation tables and the directory; false when they are damaged.
    bool open(const QByteArray &bytes);

    // The names of the streams directly inside the root storage, in directory order.
    QStringList rootStreams() const;
    // The contents of the root-level stream whose name equals name in any letter case; a chain
    // shorter than the stream's size gives what the chain holds. Empty optional when there is no
    // such stream or its chain is damaged.
    std::optional<QByteArray> stream(const QString &name) const;

private:
    struct Entry {
        QString name;
        int type = 0;  // 1 storage, 2 stream, 5 root
        quint32 left = 0, right = 0, child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };
    std::optional<QByteArray> readChain(const QVector<quint32> &table, quint32 start, quint64 size,
                                        bool mini) const;
    const char *sector(quint32 index, qsizetype *available) const;

    QByteArray m_bytes;
    int m_sectorSize = 512;
    QVector<quint32> m_fat;
    QVector<quint32> m_miniFat;
    QByteArray m_miniStream;
    QVector<Entry> m_entries;
    QVector<int> m_rootChildren;
};
