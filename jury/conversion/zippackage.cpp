#include "zippackage.h"

#include <zip.h>

#include "jury/conversion/workbookreaders.h"

ZipPackage::ZipPackage(const QByteArray &contents) : m_contents(contents) {
    if (!m_contents.startsWith("PK")) {
        // Office files saved with a password are compound files, not zip packages.
        m_result = m_contents.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))
                       ? OpenResult::Encrypted
                       : OpenResult::NotZip;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(m_contents.constData(),
                                                    zip_uint64_t(m_contents.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        m_result = OpenResult::Damaged;
        return;
    }
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        zip_source_free(source);
        m_result = OpenResult::Damaged;
    } else {
        m_result = OpenResult::Ok;
    }
    zip_error_fini(&error);
}

ZipPackage::~ZipPackage() {
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipPackage::contains(const QString &name) const {
    return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
}

std::optional<QByteArray> ZipPackage::read(const QString &name, QString *error) const {
    using namespace WorkbookReaders;
    if (!m_zip) {
        *error = damagedText(QStringLiteral("不是完整的压缩包"));
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    if (index < 0) {
        *error = damagedText(QStringLiteral("缺少 %1").arg(name));
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        *error = QStringLiteral("文件设有打开密码（已加密）。请先取消密码并保存，再转换。");
        return std::nullopt;
    }
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        *error = damagedText(name);
        return std::nullopt;
    }
    QByteArray data;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size < zip_uint64_t(MaxPartBytes))
        data.reserve(qsizetype(stat.size));
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            ok = false;
            *error = damagedText(name);
            break;
        }
        if (got == 0)
            break;
        if (data.size() + got > MaxPartBytes) {
            ok = false;
            *error = tooLargeText();
            break;
        }
        data.append(buffer, qsizetype(got));
    }
    zip_fclose(file);
    if (!ok)
        return std::nullopt;
    return data;
}
