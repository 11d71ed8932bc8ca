#include "idletimesource.h"
