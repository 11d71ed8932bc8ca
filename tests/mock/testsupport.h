#pragma once

#include <QString>

// Folder of the committed test fixtures (tests/data), with a trailing '/'.
QString testDataDir();
