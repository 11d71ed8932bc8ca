/*
 * Opens a spreadsheet package held in memory with libzip and hands out its parts either whole,
 * through read(), or as a sequential QIODevice, through stream(). Both go through openFile(),
 * which finds the part, refuses encrypted entries and reports the size the package states. The
 * constructor records an OpenResult. When opening fails, m_zip stays null and every later lookup
 * fails or returns an error. A PartStream reads through m_zip, so it is meant to be destroyed
 * before its package. read() also rejects XML parts that declare a document type.
 */
#include "zippackage.h"

#include <zip.h>

#include <algorithm>

#include "jury/conversion/workbookreaders.h"

ZipPackage::ZipPackage(const QByteArray &contents) : m_contents(contents) {
    // A zip package starts with the local header signature "PK". Anything else is sorted before
    // libzip sees it.
    if (!m_contents.startsWith("PK")) {
        // Office files saved with a password are compound files, not zip packages.
        m_result = m_contents.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))
                       ? OpenResult::Encrypted
                       : OpenResult::NotZip;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    // The last flag, 0, tells libzip not to free the buffer. Its bytes stay in m_contents, which
    // lives as long as the package.
    zip_source_t *source = zip_source_buffer_create(m_contents.constData(),
                                                    zip_uint64_t(m_contents.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        m_result = OpenResult::Damaged;
        return;
    }
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // A source that zip_open_from_source rejects still belongs to the caller, so it is freed here.
    // Once the open succeeds, the archive owns it.
    if (!m_zip) {
        zip_source_free(source);
        m_result = OpenResult::Damaged;
    } else {
        m_result = OpenResult::Ok;
    }
    zip_error_fini(&error);
}

ZipPackage::~ZipPackage() {
    // zip_discard closes the archive without writing, which suits a read-only package.
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipPackage::contains(const QString &name) const {
    return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
}

qint64 ZipPackage::size(const QString &name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (!m_zip || zip_stat(m_zip, name.toUtf8().constData(), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        return -1;
    // The size is capped at 2^62 so the cast to qint64 can never turn negative. For example, a
    // stated 2^63 is reported as 2^62.
    return qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(1) << 62));
}

zip_file_t *ZipPackage::openFile(const QString &name, qint64 *size, QString *error) const {
    using namespace WorkbookReaders;
    if (!m_zip) {
        *error = damagedText(QStringLiteral("不是完整的压缩包"));
        return nullptr;
    }
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    if (index < 0) {
        *error = damagedText(QStringLiteral("缺少 %1").arg(name));
        return nullptr;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // If zip_stat_index fails, the part is still opened. Only a stated, non-empty encryption
    // method stops it.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        *error = QStringLiteral("文件设有打开密码（已加密）。请先取消密码并保存，再转换。");
        return nullptr;
    }
    *size =
        (stat.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(stat.size, MaxPartBytes)) : -1;
    // The stated size is capped at MaxPartBytes. It stays -1 when the package does not give one.
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        *error = damagedText(name);
    return file;
}

std::optional<QByteArray> ZipPackage::read(const QString &name, QString *error) const {
    using namespace WorkbookReaders;
    qint64 size = -1;
    zip_file_t *file = openFile(name, &size, error);
    if (!file)
        return std::nullopt;
    // Unpacked straight into the part's buffer, sized as the package states (and grown when it
    // states too little), up to one byte past the limit to notice a larger part.
    QByteArray data;
    qsizetype filled = 0;
    // There is one spare byte beyond the stated size. With a stated 1000 bytes, the buffer starts
    // at 1001, so the whole part fits and the next read returns 0 without a resize. A stated size
    // of 0 or -1 starts at 1 byte and doubles: 2, 4, 8, and so on.
    data.resize(qsizetype(std::clamp<qint64>(size, 0, MaxPartBytes)) + 1);
    bool ok = true;
    for (;;) {
        // Growth stops at MaxPartBytes + 1. Filling that buffer trips the check below before
        // another resize is needed.
        if (filled == data.size())
            data.resize(std::min<qsizetype>(data.size() * 2, qsizetype(MaxPartBytes) + 1));
        const zip_int64_t got =
            zip_fread(file, data.data() + filled, zip_uint64_t(data.size() - filled));
        if (got < 0) {
            ok = false;
            *error = damagedText(name);
            break;
        }
        if (got == 0)
            break;
        filled += qsizetype(got);
        // A part of exactly MaxPartBytes is accepted. Only the extra byte marks it as too large.
        if (filled > MaxPartBytes) {
            ok = false;
            *error = tooLargeText();
            break;
        }
    }
    // The file is closed on every path, and data is trimmed to the bytes actually read.
    zip_fclose(file);
    data.truncate(filled);
    if (!ok)
        return std::nullopt;
    if (declaresDocumentType(data)) {
        *error = documentTypeText();
        return std::nullopt;
    }
    return data;
}

std::unique_ptr<ZipPackage::PartStream> ZipPackage::stream(const QString &name,
                                                           QString *error) const {
    qint64 size = -1;
    zip_file_t *file = openFile(name, &size, error);
    if (!file)
        return nullptr;
    auto part = std::make_unique<PartStream>(file);
    // A QIODevice must be opened before read() passes calls on to readData().
    part->open(QIODevice::ReadOnly);
    return part;
}

bool ZipPackage::declaresDocumentType(QByteArrayView xml) {
    // Past a byte order mark, white space, the XML declaration, processing instructions and
    // comments, the first markup is either the root element or the document type.
    qsizetype at = xml.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < xml.size()) {
        const char c = xml[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        const QByteArrayView rest = xml.sliced(at);
        if (rest.startsWith("<?")) {
            const qsizetype end = rest.indexOf("?>");
            // Without a closing "?>", no document type is found.
            if (end < 0)
                return false;
            at += end + 2;
        } else if (rest.startsWith("<!--")) {
            const qsizetype end = rest.indexOf("-->");
            if (end < 0)
                return false;
            at += end + 3;
        } else {
            // The first other markup decides the result. For "<?xml?><!-- c --><!DOCTYPE x>" it
            // returns true, and for "<root>" it returns false.
            return rest.startsWith("<!DOCTYPE");
        }
    }
    // Empty input, or input that is only white space and skipped markup, has no document type.
    return false;
}

QString ZipPackage::documentTypeText() {
    return WorkbookReaders::damagedText(
        QStringLiteral("含有文档类型定义，电子表格程序不会写出这样的文件，为安全起见不予读取"));
}

ZipPackage::PartStream::PartStream(zip_file_t *file) : m_file(file) {}

ZipPackage::PartStream::~PartStream() {
    zip_fclose(m_file);
}

qint64 ZipPackage::PartStream::readData(char *data, qint64 maxSize) {
    // After an error or the limit, every later read reports -1. A read of 0 bytes passes through
    // as the end of the part.
    if (m_tooLarge || m_failed)
        return -1;
    const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (got < 0) {
        m_failed = true;
        return -1;
    }
    m_total += got;
    // m_total includes the read that crossed the limit. Those bytes are dropped by returning -1.
    if (m_total > WorkbookReaders::MaxPartBytes) {
        m_tooLarge = true;
        return -1;
    }
    return got;
}
