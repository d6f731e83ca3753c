/*
 * Prints one fixed line to standard output and reports success.
 */
#include <stdio.h>

int main(void) {
  printf("Hello from a Kestrune SFX package.\n");
  return 0;
}
