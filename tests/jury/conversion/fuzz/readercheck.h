#pragma once

#include <optional>

#include <QString>

#include "jury/conversion/workbookreaders.h"

// What every workbook-reader fuzzing target asks of a result: the sheets it returns can be laid
// out as tables and read cell by cell, and a refusal always says why.
inline void checkReaderResult(const std::optional<WorkbookReaders::Sheets> &sheets,
                              const QString &error) {
    if (sheets) {
        for (const RawSheet &raw : *sheets) {
            const SheetTable table = buildTable(raw);
            for (int r = 0; r < table.rows.size(); ++r)
                (void)cellText(table.value(r, 0));
        }
    } else if (error.isEmpty()) {
        __builtin_trap();  // a refusal must say why
    }
}
