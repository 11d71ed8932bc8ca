#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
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
    // The part's unpacked size as the package states it; -1 when unknown.
    qint64 size(const QString &name) const;
    // The unpacked part; empty optional with *error set when it is missing, damaged, encrypted or
    // larger than the unpacking limit.
    std::optional<QByteArray> read(const QString &name, QString *error) const;
    // The part as a stream that unpacks as it is read, for parts too large to hold at once. Null
    // with *error set as read() sets it. Reading stops at the unpacking limit; tooLarge() then says
    // so.
    class PartStream;
    std::unique_ptr<PartStream> stream(const QString &name, QString *error) const;

    // True when an XML part declares a document type (<!DOCTYPE ...>). Spreadsheet programs never
    // write one; its entity definitions can make a small part expand beyond any limit.
    static bool declaresDocumentType(QByteArrayView xml);
    static QString documentTypeText();

private:
    // The part's file, checked for encryption; null with *error set.
    struct zip_file *openFile(const QString &name, qint64 *size, QString *error) const;
    QByteArray m_contents;  // libzip reads from this buffer
    zip_t *m_zip = nullptr;
    OpenResult m_result = OpenResult::Damaged;
};

class ZipPackage::PartStream : public QIODevice {
public:
    explicit PartStream(struct zip_file *file);
    ~PartStream() override;
    bool isSequential() const override { return true; }
    bool tooLarge() const { return m_tooLarge; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct zip_file *m_file;
    qint64 m_total = 0;
    bool m_tooLarge = false;
    bool m_failed = false;
};
