// The end-to-end test driver: runs one scenario against packages prepared
// by the script that starts it (run_e2e.py, scripts/demo.py,
// bench/wizard_bench.py).
//
// Usage: e2e-driver SCENARIO FIXTURES WORK. FIXTURES holds the packages and
// the expectations written beside them; WORK is an empty folder (also mapped
// as drive W: by the suite) for this scenario's files. Exit code 0 when
// every check held.
#include <stdio.h>

#include "scenarios.h"
#include "wizard.h"

int main(int argc, char** argv) {
  setvbuf(stdout, 0, _IONBF, 0);
  std::map<std::string, Scenario> scenarios = SuiteScenarios();
  for (auto& s : UnattendedScenarios()) scenarios.insert(s);
  for (auto& s : InstallerScenarios()) scenarios.insert(s);
  scenarios["demo"] = Demo;
  scenarios["bench"] = Bench;
  if (argc != 4 || !scenarios.count(argv[1])) {
    printf("usage: e2e-driver SCENARIO FIXTURES WORK; scenarios:");
    for (auto& s : scenarios) printf(" %s", s.first.c_str());
    printf("\n");
    return 2;
  }
  fixtures = argv[2];
  work = argv[3];
  fonts = MakeWizardFonts();
  Trace("scenario %s", argv[1]);
  scenarios.at(argv[1])();
  EndLeftovers();
  Trace("scenario %s done, %d failures", argv[1], FailureCount());
  return FailureCount() ? 1 : 0;
}
