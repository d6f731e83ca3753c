#include "package/zip_format.h"

// "PK", the common half of every ZIP signature (see zip_format.h).
u16 zipMagic = 0x4B50;
