#include "steadyclock.h"
