// The stub's own runtime, in place of a C runtime's: the entry point, the
// few C library functions that the engine and the compiler call, over
// kernel32, and the compiler's 64-bit division. The stub needs nothing more of one: it reads its command line
// through GetCommandLineW, has no atexit work, no thread-local data and no
// stdio, so it imports no C runtime DLL.
//
// Built with -fno-builtin and without loop-to-call rewriting (see
// CMakeLists.txt), so that no function here is compiled into a call of
// itself.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int);

namespace {

// What getenv found last: a variable's value holds at most 32,767
// characters, its NUL included.
char environmentValue[32767];

// WinMain's command line, which the wizard does not read.
char noArguments[1];

}  // namespace

extern "C" {

// The static constructors that the linker gathers between a -1 and a 0;
// they run from the end of the list, as GCC lays them out.
extern void (*__CTOR_LIST__[])();

// The process starts here (the linker's --entry): the constructors, the
// wizard, then ExitProcess with its exit code. The system gives only a
// 4-byte aligned stack, which the compiler realigns.
__attribute__((force_align_arg_pointer)) void StubStart() {
  void (**constructor)() = __CTOR_LIST__ + 1;
  while (*constructor) constructor++;
  while (--constructor > __CTOR_LIST__) (*constructor)();
  ExitProcess(WinMain(GetModuleHandleA(0), 0, noArguments, SW_SHOWDEFAULT));
}

// Memory: the process heap, which serializes its own calls.
void* malloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void* calloc(size_t count, size_t size) {
  if (size && count > (size_t)-1 / size) return 0;
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * size);
}

// HeapReAlloc leaves the block as it was when it fails, as realloc must.
void* realloc(void* block, size_t size) {
  if (!block) return malloc(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

void free(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// The value until the next call, or 0 when name is not defined. A variable
// defined empty gives 0 with no error set, and "" here.
char* getenv(const char* name) {
  SetLastError(0);
  DWORD length = GetEnvironmentVariableA(name, environmentValue, sizeof environmentValue);
  if (length >= sizeof environmentValue || (!length && GetLastError())) return 0;
  environmentValue[length] = 0;
  return environmentValue;
}

// The processor's string moves: a few bytes of code, and fast on long
// copies. The direction flag is clear at every call (the system's ABI).
void* memcpy(void* to, const void* from, size_t count) {
  void* d = to;
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int byte, size_t count) {
  void* d = to;
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(byte) : "memory");
  return to;
}

// Forwards when the target lies below the source, else from the end.
void* memmove(void* to, const void* from, size_t count) {
  unsigned char* d = (unsigned char*)to;
  const unsigned char* s = (const unsigned char*)from;
  if (d < s) return memcpy(to, from, count);
  while (count--) d[count] = s[count];
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (; count; count--, x++, y++)
    if (*x != *y) return *x - *y;
  return 0;
}

void* memchr(const void* block, int byte, size_t count) {
  const unsigned char* p = (const unsigned char*)block;
  for (; count; count--, p++)
    if (*p == (unsigned char)byte) return (void*)p;
  return 0;
}

size_t strlen(const char* text) {
  const char* end = text;
  while (*end) end++;
  return end - text;
}

char* strcpy(char* to, const char* from) {
  char* d = to;
  while ((*d++ = *from++)) {
  }
  return to;
}

char* strcat(char* to, const char* from) {
  strcpy(to + strlen(to), from);
  return to;
}

int strcmp(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return (unsigned char)*a - (unsigned char)*b;
}

// 64-bit division, which 32-bit code calls on the compiler's runtime for:
// a bit at a time, small rather than fast (the stub divides for its
// progress and its totals only). A divisor of 0 gives all ones.
unsigned long long __udivdi3(unsigned long long n, unsigned long long d) {
  unsigned long long quotient = 0, rest = 0;
  for (int bit = 63; bit >= 0; bit--) {
    unsigned long long carry = rest >> 63;  // the shift would lose it
    rest = rest << 1 | (n >> bit & 1);
    if (carry || rest >= d) {
      rest -= d;
      quotient |= 1ULL << bit;
    }
  }
  return quotient;
}

long long __divdi3(long long n, long long d) {
  unsigned long long quotient = __udivdi3(n < 0 ? 0 - (unsigned long long)n : (unsigned long long)n,
                                          d < 0 ? 0 - (unsigned long long)d : (unsigned long long)d);
  return (n < 0) != (d < 0) ? (long long)(0 - quotient) : (long long)quotient;
}

}  // extern "C"
