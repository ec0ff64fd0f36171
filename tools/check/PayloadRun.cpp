#include "tools/check/PayloadRun.h"

#include <stdlib.h>

#include "jpeg/JpegError.h"
#include "tools/check/PayloadFolder.h"

namespace {

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A picture the decoder refuses ends the check the way it would end the
// installer, but as an error of the build.
void JpegRefused(const char* message) {
  fprintf(stderr, "setup.jpg: error: the JPEG decoder refuses the banner: %s", message);
  fprintf(stderr, "  fix: save it as a baseline JPEG picture (not progressive), or as setup.bmp\n");
  fflush(stderr);
  exit(1);
}

}  // namespace

void StopOnRefusedBanner() { SetJpegErrorHandler(JpegRefused); }

std::string CodePageRefusal(int number) {
  return "code page " + std::to_string(number) +
         " is not one the installer's text can be written in; use 874 or 1250 to 1258";
}

bool CollectPayload(const std::vector<std::string>& inputs, std::vector<PayloadFile>& files, bool& scriptOnly,
                    std::string& problem) {
  scriptOnly = false;
  if (inputs.size() == 1 && IsFolder(inputs[0])) {
    if (!ListPayloadFolder(inputs[0], files)) {
      problem = "cannot read the folder '" + inputs[0] + "'";
      return false;
    }
    return true;
  }
  for (const std::string& input : inputs) files.push_back({FileNameOf(input), input, "", ""});
  scriptOnly = files.size() == 1;
  return true;
}

int PrintPlanFindings(const PayloadPlan& plan, const char* tool, FILE* out) {
  int errors = 0, warnings = 0;
  for (const Diagnostic& d : plan.diagnostics) {
    const char* kind = d.severity == severityError ? "error" : "warning";
    (d.severity == severityError ? errors : warnings)++;
    if (d.line > 0)
      fprintf(stderr, "%s:%d: %s: %s\n", d.file.c_str(), d.line, kind, d.message.c_str());
    else
      fprintf(stderr, "%s: %s: %s\n", d.file.c_str(), kind, d.message.c_str());
    if (!d.fix.empty()) fprintf(stderr, "  fix: %s\n", d.fix.c_str());
  }
  for (const std::string& note : plan.notes) fprintf(out, "note: %s\n", note.c_str());
  if (errors > 0 || warnings > 0)
    fprintf(stderr, "%s: %d error%s, %d warning%s\n", tool, errors, errors == 1 ? "" : "s", warnings,
            warnings == 1 ? "" : "s");
  return errors;
}

std::string StagedSource(const std::string& stage, const PlannedEntry& entry) {
  return entry.isMade ? JoinPayloadPath(stage, entry.name) : entry.source;
}

bool WriteStage(const std::string& stage, const PayloadPlan& plan) {
  if (!MakeFolder(stage)) return false;
  std::string list;
  for (const PlannedEntry& entry : plan.entries) {
    std::string source = StagedSource(stage, entry);
    if (entry.isMade && !WriteWholeFile(source, entry.made)) return false;
    list += entry.name + "|" + source + "\n";
  }
  return WriteWholeFile(JoinPayloadPath(stage, "pack.list"), list);
}
