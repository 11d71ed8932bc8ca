/*
 * The folder comes from GUIHENG_TEST_DATA_DIR, a string literal fixed at build time.
 */
#include "testsupport.h"

QString testDataDir() {
    return QStringLiteral(GUIHENG_TEST_DATA_DIR "/");
}
