// Fuzzing target: FreeXL in this process (as the helper jury-xlsread runs it). FreeXL reads files
// by name, so each input is written to a private temporary file first. Under libFuzzer it shows
// where FreeXL itself fails; the replay build goes through the helper process instead, which is
// how the program reads .xls files, and must then survive every such input.

#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include "jury/conversion/workbookreaders.h"
#include "readercheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz_xls_%1.xls").arg(qint64(getpid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString error;
#ifdef SUITE_REPLAY
    const auto sheets = WorkbookReaders::readXls(path, &error);
#else
    const auto sheets = WorkbookReaders::readXlsInProcess(path, &error);
#endif
    checkReaderResult(sheets, error);
    return 0;
}
