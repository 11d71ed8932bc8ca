#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct zip;
typedef struct zip zip_t;

// A zip package (.xlsx, .ods) read from memory through libzip.
class ZipPackage {
public:
    enum class OpenResult { Ok, NotZip, Damaged, Encrypted };

    explicit ZipPackage(const QByteArray &contents);
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    OpenResult openResult() const { return m_result; }
    bool contains(const QString &name) const;
    // The unpacked part; empty optional with *error set when it is missing, damaged, encrypted or
    // larger than the unpacking limit.
    std::optional<QByteArray> read(const QString &name, QString *error) const;

private:
    QByteArray m_contents;  // libzip reads from this buffer
    zip_t *m_zip = nullptr;
    OpenResult m_result = OpenResult::Damaged;
};
