// The integer names and the path size that every subsystem uses.
#pragma once

#include <stdint.h>

typedef int32_t i32;
typedef uint32_t u32;
typedef uint16_t u16;
typedef uint8_t u8;
typedef int64_t i64;
typedef uint64_t u64;

// Paths are single-byte strings of at most 259 characters.
const int kPathSize = 260;
