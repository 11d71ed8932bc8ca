// Fuzzing target: the plain XML scanner of the .xlsx reader on arbitrary bytes. Whatever it
// reads to the end, QXmlStreamReader must read as well-formed, with the same elements and text;
// anything else it must refuse (the reader then falls back to QXmlStreamReader).

#include <QByteArray>

#include "xmltokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray xml =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    bool plain = false;
    const QStringList scanned = scannerXmlTokens(xml, &plain);
    if (!plain)
        return 0;
    bool wellFormed = false;
    if (streamXmlTokens(xml, &wellFormed) != scanned || !wellFormed)
        __builtin_trap();  // read differently from QXmlStreamReader
    return 0;
}
