// tarvo-check: checks an installer's payload before it is packed, and makes
// the files the installer is to get.
//
//   tarvo-check [--codepage N] [--stage DIR] (FOLDER | setup.dat | FILE...)
//
// FOLDER is the payload: its files are packed under their names, and the
// files below its subfolders that the script installs under their paths
// with backslashes. A lone setup.dat is checked without a payload; several
// FILEs are the payload, each named after its file name.
//
// Errors and warnings go to standard error, one per line
// ("setup.dat:12: error: ...", then "  fix: ..."); what the build changes to
// standard output ("note: ..."). Exit code 0 when there is no error
// (warnings let the build go on), 1 when there is one, 2 for a wrong command
// line or a staging folder that cannot be written.
//
// With --stage DIR and no error, DIR receives the files made here and
// DIR/pack.list, one line per entry in packing order:
//   entry name|path of the file to pack
// A top-level file that is packed as it is names its own path there.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/check/PayloadRun.h"

namespace {

const int kDefaultCodePage = 1252;

struct Options {
  int codePage = kDefaultCodePage;
  std::string stage;
  std::vector<std::string> inputs;
};

int Usage() {
  fprintf(stderr, "usage: tarvo-check [--codepage N] [--stage DIR] (FOLDER | setup.dat | FILE...)\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--codepage" && i + 1 < argc) {
      char* end = nullptr;
      long value = strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || value <= 0 || value > 65535) return false;
      options.codePage = static_cast<int>(value);
    } else if (arg == "--stage" && i + 1 < argc) {
      options.stage = argv[++i];
    } else if (arg.compare(0, 2, "--") == 0) {
      return false;
    } else {
      options.inputs.push_back(arg);
    }
  }
  return !options.inputs.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  const CodePage* codePage = FindCodePage(options.codePage);
  if (codePage == nullptr) {
    fprintf(stderr, "tarvo-check: %s\n", CodePageRefusal(options.codePage).c_str());
    return 2;
  }
  std::vector<PayloadFile> files;
  bool scriptOnly = false;
  std::string problem;
  if (!CollectPayload(options.inputs, files, scriptOnly, problem)) {
    fprintf(stderr, "tarvo-check: %s\n", problem.c_str());
    return 2;
  }
  StopOnRefusedBanner();
  PayloadPlan plan;
  PlanPayload(files, scriptOnly, *codePage, plan);
  PrintPlanFindings(plan, "tarvo-check", stdout);
  if (plan.HasErrors()) return 1;
  if (!options.stage.empty() && !WriteStage(options.stage, plan)) {
    fprintf(stderr, "tarvo-check: cannot write the staging folder '%s'\n", options.stage.c_str());
    return 2;
  }
  return 0;
}
