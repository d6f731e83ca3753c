// Clearing secrets: byte stores the optimizer has to keep.
#include "crypt/clear_secret.h"

void ClearSecret(void* p, i32 count) {
  volatile u8* bytes = (volatile u8*)p;
  for (i32 i = 0; i < count; i++) bytes[i] = 0;
}
