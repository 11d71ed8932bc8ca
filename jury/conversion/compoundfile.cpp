/*
 * Reads a compound file held wholly in memory. open() checks the header, gathers the allocation
 * table from the header's list and any chain of list sectors, reads the directory, loads the mini
 * stream with its own table and collects the root's direct children. Every stream read then walks
 * a chain through one table with readChain, which bounds each step by the table, the file and a
 * step count. Streams under MiniStreamCutoff bytes come from the mini stream in 64-byte units,
 * larger ones from the main sectors; nothing changes after open().
 */
#include "compoundfile.h"

#include <QSet>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr quint32 MiniStreamCutoff = 4096;
constexpr int MiniSectorSize = 64;

quint16 u16At(const char *p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 u32At(const char *p) {
    return qFromLittleEndian<quint32>(p);
}

// A trailing part shorter than four bytes is dropped.
QVector<quint32> entriesOf(const QByteArray &bytes) {
    QVector<quint32> table(bytes.size() / 4);
    for (qsizetype i = 0; i < table.size(); ++i)
        table[i] = u32At(bytes.constData() + i * 4);
    return table;
}

}  // namespace

bool CompoundFile::hasSignature(const QByteArray &bytes) {
    return bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

const char *CompoundFile::sector(quint32 index, qsizetype *available) const {
    // Sector numbers start after the header's own sector-sized block, so with 512-byte sectors
    // sector 0 begins at byte 512; a short last sector reports only the bytes the file holds.
    const qint64 offset = (qint64(index) + 1) * m_sectorSize;
    if (offset >= m_bytes.size())
        return nullptr;
    *available = qsizetype(std::min<qint64>(m_sectorSize, m_bytes.size() - offset));
    return m_bytes.constData() + offset;
}

std::optional<QByteArray> CompoundFile::readChain(const QVector<quint32> &table, quint32 start,
                                                  quint64 size, bool mini) const {
    QByteArray out;
    const int unit = mini ? MiniSectorSize : m_sectorSize;
    // The reservation is capped by the file's size, so a huge claimed size cannot force a huge
    // allocation.
    out.reserve(qsizetype(std::min<quint64>(size, quint64(m_bytes.size()))));
    quint32 current = start;
    qsizetype steps = 0;
    // The size is a byte count, so the last unit usually overshoots and is cut below. For example,
    // 100 bytes in 64-byte mini sectors reads two units, 128 bytes, truncated to 100.
    while (quint64(out.size()) < size && current != EndOfChain) {
        if (current >= quint32(table.size()))
            break;  // a cut or damaged chain: what it reached so far
        if (++steps > table.size())
            return std::nullopt;  // a chain longer than its table has a loop
        if (mini) {
            const qint64 offset = qint64(current) * unit;
            if (offset >= m_miniStream.size())
                break;
            out.append(m_miniStream.constData() + offset,
                       qsizetype(std::min<qint64>(unit, m_miniStream.size() - offset)));
        } else {
            qsizetype available = 0;
            const char *data = sector(current, &available);
            if (!data)
                break;
            out.append(data, available);
        }
        current = table[current];
    }
    if (quint64(out.size()) > size)
        out.truncate(qsizetype(size));
    return out;
}

bool CompoundFile::open(const QByteArray &bytes) {
    if (!hasSignature(bytes) || bytes.size() < 512)
        return false;
    m_bytes = bytes;
    const char *h = bytes.constData();
    const int shift = u16At(h + 0x1E);
    // Only shifts 9 and 12 are accepted, so sectors are 512 or 4096 bytes.
    if (shift != 9 && shift != 12)
        return false;
    m_sectorSize = 1 << shift;
    if (bytes.size() < m_sectorSize)
        return false;
    // This counts the sectors after the header, rounding a short last one up. With 512-byte
    // sectors, a 1600-byte file gives (1088 + 511) / 512 = 3 sectors, the last holding 64 bytes.
    const qint64 sectorCount = (bytes.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    const int perSector = m_sectorSize / 4;

    // The allocation table's sectors: 109 in the header, the rest in a chain of list sectors.
    const quint32 fatSectors = u32At(h + 0x2C);
    QVector<quint32> fatList;
    for (int i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
        fatList.append(u32At(h + 0x4C + i * 4));
    quint32 listSector = u32At(h + 0x44);
    qint64 listSteps = 0;
    while (quint32(fatList.size()) < fatSectors && listSector < quint32(sectorCount)) {
        if (++listSteps > sectorCount)
            return false;
        qsizetype available = 0;
        const char *data = sector(listSector, &available);
        if (!data || available < m_sectorSize)
            return false;
        // Each list sector holds perSector - 1 table sector numbers and, in its last slot, the
        // number of the next list sector; listSteps ends a list that loops.
        for (int i = 0; i < perSector - 1 && quint32(fatList.size()) < fatSectors; ++i)
            fatList.append(u32At(data + i * 4));
        listSector = u32At(data + (perSector - 1) * 4);
    }
    // A table claiming more sectors than the file has is rejected.
    if (fatList.size() > sectorCount)
        return false;
    m_fat.clear();
    for (const quint32 s : fatList) {
        qsizetype available = 0;
        const char *data = s < quint32(sectorCount) ? sector(s, &available) : nullptr;
        if (!data)
            break;  // a cut file: the streams read what the table still reaches
        for (qsizetype i = 0; i + 4 <= available; i += 4)
            m_fat.append(u32At(data + i));
        if (available < m_sectorSize)
            break;
    }
    if (m_fat.isEmpty())
        return false;

    const auto directory =
        readChain(m_fat, u32At(h + 0x30), quint64(m_fat.size()) * m_sectorSize, false);
    if (!directory || directory->size() < 128)
        return false;
    m_entries.clear();
    // Entries are 128 bytes each; a partial last entry is ignored.
    for (qsizetype at = 0; at + 128 <= directory->size(); at += 128) {
        const char *e = directory->constData() + at;
        Entry entry;
        // The stored length is in bytes and counts the terminator; it is capped at 64. A value of
        // 12 gives 5 characters, and 0 or 1 gives none.
        const int nameChars = std::max(0, std::min<int>(u16At(e + 0x40), 64) / 2 - 1);
        for (int i = 0; i < nameChars && u16At(e + i * 2) != 0; ++i)
            entry.name.append(QChar(u16At(e + i * 2)));
        entry.type = quint8(e[0x42]);
        entry.left = u32At(e + 0x44);
        entry.right = u32At(e + 0x48);
        entry.child = u32At(e + 0x4C);
        entry.start = u32At(e + 0x74);
        // With 512-byte sectors only the low 32 bits of the size are read.
        entry.size = m_sectorSize == 512 ? u32At(e + 0x78) : qFromLittleEndian<quint64>(e + 0x78);
        m_entries.append(entry);
    }
    // The first entry must be the root; its own stream is the mini stream, stored in main sectors.
    if (m_entries.first().type != 5)
        return false;

    const Entry &root = m_entries.first();
    if (root.size > 0) {
        const auto mini = readChain(m_fat, root.start, root.size, false);
        if (!mini)
            return false;
        m_miniStream = *mini;
        const auto miniFat =
            readChain(m_fat, u32At(h + 0x3C), quint64(u32At(h + 0x40)) * m_sectorSize, false);
        if (!miniFat)
            return false;
        m_miniFat = entriesOf(*miniFat);
    }

    // The root's children form a tree through their left and right links.
    m_rootChildren.clear();
    // Depth-first walk: right is pushed before left, so left is taken first. seen stops cycles,
    // and NoStream or an out-of-range link ends a branch.
    QVector<quint32> pending{root.child};
    QSet<quint32> seen;
    while (!pending.isEmpty()) {
        const quint32 index = pending.takeLast();
        if (index == NoStream || index >= quint32(m_entries.size()) || seen.contains(index))
            continue;
        seen.insert(index);
        m_rootChildren.append(int(index));
        pending.append(m_entries[index].right);
        pending.append(m_entries[index].left);
    }
    // Sorting by index gives directory order, whatever shape the tree has.
    std::sort(m_rootChildren.begin(), m_rootChildren.end());
    return true;
}

QStringList CompoundFile::rootStreams() const {
    QStringList names;
    for (const int index : m_rootChildren) {
        if (m_entries[index].type == 2)
            names.append(m_entries[index].name);
    }
    return names;
}

std::optional<QByteArray> CompoundFile::stream(const QString &name) const {
    for (const int index : m_rootChildren) {
        const Entry &entry = m_entries[index];
        // The first matching stream is taken; storages and the root are never matched.
        if (entry.type != 2 || entry.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Streams below the cutoff live in the mini stream and follow the mini table.
        if (entry.size < MiniStreamCutoff)
            return readChain(m_miniFat, entry.start, entry.size, true);
        return readChain(m_fat, entry.start, entry.size, false);
    }
    return std::nullopt;
}
