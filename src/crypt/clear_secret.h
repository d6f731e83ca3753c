// Overwriting keys and passwords once they are no longer needed.
#pragma once

#include "common/types.h"

// Zeroes count bytes at p through a volatile pointer, so that the
// compiler cannot drop the stores as dead (the memory is usually freed
// or left alone right after).
void ClearSecret(void* p, i32 count);
