// The driver's scenarios by name, one file for each kind: the end-to-end
// suite, and two that are no tests but runs for make demo and make bench.
#pragma once

#include <map>
#include <string>

using Scenario = void (*)();

// The end-to-end suite (scenarios.cpp), by the names run_e2e.py runs.
std::map<std::string, Scenario> SuiteScenarios();

// The packages run with switches: silent, passive, run-and-wait, and the
// command lines they refuse (unattended_scenarios.cpp).
std::map<std::string, Scenario> UnattendedScenarios();

// The installer packages: below TEMP, with administrator rights, launch
// commands with arguments (installer_scenarios.cpp).
std::map<std::string, Scenario> InstallerScenarios();

// make demo's walk through the four pages (demo_scenario.cpp).
void Demo();
// make bench's wizard against the console tool (bench_scenario.cpp).
void Bench();
