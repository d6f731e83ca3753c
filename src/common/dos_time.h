// DOS dates and times, as ZIP entries carry them.
//
// Format note: a DOS date is (year - 1980) << 9 | month << 5 | day, a DOS
// time hour << 11 | minute << 5 | second / 2: years 1980 to 2107, seconds
// in steps of two. The archive does not say in which time zone; by custom
// it is the local time of the machine that wrote it.
#pragma once

#include <stdint.h>

inline uint16_t DosDate(int year, int month, int day) {
  return (uint16_t)((year - 1980) << 9 | month << 5 | day);
}

inline uint16_t DosTime(int hour, int minute, int second) {
  return (uint16_t)(hour << 11 | minute << 5 | second / 2);
}

// The fields of a DOS date and time, as they are written (a damaged entry
// may give a month 0 or 13, a day 0 or an hour 31: callers that need a
// real moment check).
struct DosStamp {
  int year, month, day;
  int hour, minute, second;
};

inline DosStamp ReadDosStamp(uint16_t date, uint16_t time) {
  return {1980 + (date >> 9), (date >> 5) & 15, date & 31,
          time >> 11, (time >> 5) & 63, (time & 31) * 2};
}
