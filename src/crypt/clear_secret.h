// Overwriting keys and passwords once they are no longer needed.
#pragma once

#include "common/types.h"

// Zeroes count bytes at p through a volatile pointer, so that the
// compiler cannot drop the stores as dead (the memory is usually freed
// or left alone right after).
inline void ClearSecret(void* p, i32 count) {
  volatile u8* bytes = (volatile u8*)p;
  for (i32 i = 0; i < count; i++) bytes[i] = 0;
}
