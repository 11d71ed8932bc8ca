// jury-xlsread FILE: reads an .xls workbook with FreeXL and writes its sheets (or an error text)
// to standard output for the scoring program. Kept in its own process so that a damaged file
// that makes FreeXL fail cannot take the scoring program down with it.

#include <sys/resource.h>
#include <unistd.h>

#include <QFile>

#include "jury/conversion/workbookreaders.h"

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
        // A damaged file must not make the helper take the computer's memory. (An AddressSanitizer
        // build reserves terabytes of address space up front, so the limit is left off there.)
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t limit = rlim_t(2) * 1024 * 1024 * 1024;
    const struct rlimit memory = {limit, limit};
    setrlimit(RLIMIT_AS, &memory);
#endif

    QString error;
    const auto sheets = WorkbookReaders::readXlsInProcess(QFile::decodeName(argv[1]), &error);
    const QByteArray bytes = WorkbookReaders::encodeSheets(sheets, error);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            return 3;
        written += n;
    }
    return 0;
}
