// make bench's wizard against the console tool under Wine (not a test:
// bench/wizard_bench.py runs it and reads the times it prints).
#include <stdio.h>
#include <stdlib.h>

#include "scenarios.h"
#include "wizard.h"

namespace {

// Runs a program to its end; its exit code, or -1.
int RunProgram(const std::string& command, const std::string& folder) {
  STARTUPINFOA startup = {sizeof startup};
  PROCESS_INFORMATION process;
  std::string line = command;
  if (!CreateProcessA(0, &line[0], 0, 0, FALSE, 0, 0, folder.c_str(), &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, 600000);
  DWORD code = (DWORD)-1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return (int)code;
}

}  // namespace

// The wizard against the console tool on one package, FIXTURES\bench.exe,
// each run from its start to the end of extraction (the Complete page; the
// console tool's exit), into a fresh folder below WORK; also the wizard's
// time from Next on the Destination page to the Complete page. Rounds
// (KSFX_BENCH_ROUNDS) alternate; each prints its times.
void Bench() {
  char text[16] = "3";
  GetEnvironmentVariableA("KSFX_BENCH_ROUNDS", text, sizeof text);
  std::string package = Fixture("bench.exe"), out = work + "\\out";
  for (int round = 0, rounds = atoi(text); round < rounds; round++) {
    FreshFolder(out);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Package p;
    // Tight polls and no settling: the driver's own waits stay out of the time.
    if (!Start(p, package, fixtures) || !WaitPage(p, kWelcome, 600000, 0)) return;
    ClickId(p.main, kNext);
    if (!WaitPage(p, kDestination, 600000, 0)) return;
    LARGE_INTEGER next;
    QueryPerformanceCounter(&next);
    ExtractTo(p, out);
    if (!WaitPage(p, kComplete, 600000, 0)) return;
    QueryPerformanceCounter(&end);
    double wizard = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
    double run = (end.QuadPart - next.QuadPart) * 1000.0 / frequency.QuadPart;
    ClickId(p.main, kCancel);
    ExpectExit(p, "Finish");

    FreshFolder(out);
    QueryPerformanceCounter(&start);
    int code = RunProgram("\"" + Fixture("ksfx.exe") + "\" extract -q -d \"" + out + "\" \"" +
                              package + "\"", fixtures);
    QueryPerformanceCounter(&end);
    EXPECT(code == 0, "ksfx.exe extract: exit code %d", code);
    double console = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
    printf("round %d wizard_ms %.1f console_ms %.1f wizard_run_ms %.1f\n", round + 1, wizard,
           console, run);
  }
}
