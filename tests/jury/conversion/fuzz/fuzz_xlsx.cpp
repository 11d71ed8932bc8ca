// Fuzzing target: the .xlsx reader on arbitrary bytes must return sheets or an error text, never
// crash, hang or exhaust memory.

#include <QByteArray>

#include "jury/conversion/workbookreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray contents =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto sheets = WorkbookReaders::readXlsx(contents, &error);
    if (sheets) {
        for (const RawSheet &raw : *sheets) {
            const SheetTable table = buildTable(raw);
            for (int r = 0; r < table.rows.size(); ++r)
                (void)cellText(table.value(r, 0));
        }
    } else if (error.isEmpty()) {
        __builtin_trap();  // a refusal must say why
    }
    return 0;
}
