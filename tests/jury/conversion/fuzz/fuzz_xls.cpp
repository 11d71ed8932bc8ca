// Fuzzing target: the .xls reader (compound file and BIFF records) on arbitrary bytes must return
// sheets or an error text, never crash, hang or exhaust memory.

#include <QByteArray>

#include "jury/conversion/workbookreaders.h"
#include "readercheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray contents =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto sheets = WorkbookReaders::readXls(contents, &error);
    checkReaderResult(sheets, error);
    return 0;
}
