// tarvo: the installer author's command.
//
//   tarvo build [--stub FILE] [--uninstaller FILE | --no-uninstaller] [--codepage N]
//               [--sign CERT KEY] OUTPUT (FOLDER | FILE...)
//   tarvo check [--codepage N] (FOLDER | setup.dat | FILE...)
//   tarvo list INSTALLER
//   tarvo extract INSTALLER FOLDER
//   tarvo verify INSTALLER
//   tarvo version | --version
//
// build checks the payload (errors stop it before anything is written),
// makes the files the installer is to get (the script and the terms with
// CR LF line ends in code page N, default 1252, "[CopyFolder]" expanded, a
// JPEG banner as setup.bmp), brands a copy of the stub with the script's
// product, version and publisher (and setup.ico), packs every entry into it,
// reads the result back against what was packed, signs it when asked
// (osslsigncode), and only then puts it at OUTPUT: on any error OUTPUT is as
// it was. The stub TarvoSetup.exe and the uninstaller TarvoUninstall.exe
// are found beside this program or in ../share/tarvo/ (the installed
// layout), or given by option; the uninstaller is packed when the payload
// carries none.
//
// Exit code 0 on success, 1 on any error, 2 for a wrong command line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "tools/brand/Branding.h"
#include "tools/check/AuthoringText.h"
#include "tools/check/PayloadFolder.h"
#include "tools/check/PayloadRun.h"
#include "tools/pack/InstallerReader.h"
#include "tools/pack/Packer.h"
#include "tools/pack/TargetFile.h"
#include "tools/tarvo/Signature.h"

#ifndef TARVO_VERSION
#error "the build gives the project's version"
#endif

namespace {

const char kStubName[] = "TarvoSetup.exe";
const char kUninstallerName[] = "TarvoUninstall.exe";
const int kDefaultCodePage = 1252;

int Fail(const std::string& text) {
  fprintf(stderr, "tarvo: %s\n", text.c_str());
  return 1;
}

int Usage() {
  fprintf(stderr,
          "usage: tarvo build [--stub FILE] [--uninstaller FILE | --no-uninstaller] [--codepage N]\n"
          "                   [--sign CERT KEY] OUTPUT (FOLDER | FILE...)\n"
          "       tarvo check [--codepage N] (FOLDER | setup.dat | FILE...)\n"
          "       tarvo list INSTALLER\n"
          "       tarvo extract INSTALLER FOLDER\n"
          "       tarvo verify INSTALLER\n"
          "       tarvo version\n");
  return 2;
}

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
#else
  return rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Whether two paths name one file (the output must not be the stub).
bool SameFile(const std::string& a, const std::string& b) {
#if defined(_WIN32)
  char fullA[MAX_PATH], fullB[MAX_PATH];
  DWORD lengthA = GetFullPathNameA(a.c_str(), sizeof fullA, fullA, nullptr);
  DWORD lengthB = GetFullPathNameA(b.c_str(), sizeof fullB, fullB, nullptr);
  return lengthA > 0 && lengthA < sizeof fullA && lengthB > 0 && lengthB < sizeof fullB &&
         lstrcmpiA(fullA, fullB) == 0;
#else
  struct stat infoA, infoB;
  return stat(a.c_str(), &infoA) == 0 && stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
         infoA.st_ino == infoB.st_ino;
#endif
}

bool IsTerminal(FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// The folder this program was started from.
std::string ProgramFolder() {
  char path[4096] = "";
#if defined(_WIN32)
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  path[length] = '\0';
#endif
  std::string text = path;
  size_t slash = text.find_last_of("/\\");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

// A program file of the kit: beside this program, or where an installed
// tree keeps it (prefix/share/tarvo beside prefix/bin). Empty when neither.
std::string FindKitFile(const char* name) {
  std::string folder = ProgramFolder();
  if (folder.empty()) return "";
  for (const std::string& candidate : {JoinPayloadPath(folder, name),
                                       folder + "/../share/tarvo/" + name}) {
    if (IsFile(candidate)) return candidate;
  }
  return "";
}

bool ParseCodePage(const char* text, int& number) {
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0 || value > 65535) return false;
  number = static_cast<int>(value);
  return true;
}

// One-line progress for long work, on a terminal only; a log gets the step
// lines alone.
class ProgressLine {
 public:
  explicit ProgressLine(const char* what) : what(what), shown(IsTerminal(stderr)) {}
  ~ProgressLine() { Done(); }
  void Show(size_t done, size_t total) {
    if (!shown) return;
    fprintf(stderr, "\r%s %zu of %zu", what, done, total);
    fflush(stderr);
    dirty = true;
  }
  void Done() {
    if (dirty) fprintf(stderr, "\n");
    dirty = false;
  }

 private:
  const char* what;
  bool shown;
  bool dirty = false;
};

// ---- check ----------------------------------------------------------------

struct CheckOptions {
  int codePage = kDefaultCodePage;
  std::vector<std::string> inputs;
};

// The payload checked and planned; false (the findings printed) on an error.
bool PlanInputs(const std::vector<std::string>& inputs, int codePageNumber, const std::string& uninstaller,
                PayloadPlan& plan) {
  const CodePage* codePage = FindCodePage(codePageNumber);
  if (codePage == nullptr) {
    Fail(CodePageRefusal(codePageNumber));
    return false;
  }
  std::vector<PayloadFile> files;
  bool scriptOnly = false;
  std::string problem;
  if (!CollectPayload(inputs, files, scriptOnly, problem)) {
    Fail(problem);
    return false;
  }
  if (!uninstaller.empty() && !scriptOnly) {
    bool carried = false;
    for (const PayloadFile& file : files) carried = carried || EntryNamesClash(file.name, kUninstallerName);
    if (!carried) {
      // Where a folder's listing would have it: sorted by name.
      PayloadFile added = {kUninstallerName, uninstaller, "", ""};
      size_t at = 0;
      bool fromFolder = inputs.size() == 1 && IsFolder(inputs[0]);
      if (fromFolder) {
        while (at < files.size() && files[at].name < added.name) ++at;
      } else {
        at = files.size();
      }
      files.insert(files.begin() + static_cast<long>(at), added);
      printf("note: %s: packed from %s\n", kUninstallerName, uninstaller.c_str());
    }
  }
  StopOnRefusedBanner();
  PlanPayload(files, scriptOnly, *codePage, plan);
  return PrintPlanFindings(plan, "tarvo", stdout) == 0;
}

int Check(int argc, char** argv) {
  CheckOptions options;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--codepage" && i + 1 < argc) {
      if (!ParseCodePage(argv[++i], options.codePage)) return Usage();
    } else if (arg.compare(0, 2, "--") == 0) {
      return Usage();
    } else {
      options.inputs.push_back(arg);
    }
  }
  if (options.inputs.empty()) return Usage();
  PayloadPlan plan;
  if (!PlanInputs(options.inputs, options.codePage, "", plan)) return 1;
  printf("checked: %zu entr%s, no errors\n", plan.entries.size(), plan.entries.size() == 1 ? "y" : "ies");
  return 0;
}

// ---- build ----------------------------------------------------------------

struct BuildOptions {
  std::string stub;
  std::string uninstaller;
  bool noUninstaller = false;
  int codePage = kDefaultCodePage;
  std::string signCertificate;
  std::string signKey;
  std::string output;
  std::vector<std::string> inputs;
};

bool ParseBuild(int argc, char** argv, BuildOptions& options) {
  int i = 0;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--stub" && i + 1 < argc) {
      options.stub = argv[++i];
    } else if (arg == "--uninstaller" && i + 1 < argc) {
      options.uninstaller = argv[++i];
    } else if (arg == "--no-uninstaller") {
      options.noUninstaller = true;
    } else if (arg == "--codepage" && i + 1 < argc) {
      if (!ParseCodePage(argv[++i], options.codePage)) return false;
    } else if (arg == "--sign" && i + 2 < argc) {
      options.signCertificate = argv[++i];
      options.signKey = argv[++i];
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.compare(0, 2, "--") == 0) {
      return false;
    } else {
      break;
    }
  }
  if (i >= argc) return false;
  options.output = argv[i++];
  for (; i < argc; ++i) options.inputs.push_back(argv[i]);
  return !options.inputs.empty() && !(options.noUninstaller && !options.uninstaller.empty());
}

// The files made for the installer (the script, the terms, the banner),
// in the build folder.
bool MakeStage(const std::string& stage, const PayloadPlan& plan) {
  if (!MakeFolder(stage)) return false;
  for (const PlannedEntry& entry : plan.entries) {
    if (entry.isMade && !WriteWholeFile(StagedSource(stage, entry), entry.made)) return false;
  }
  return true;
}

bool SameEntryNameText(const std::string& a, const char* b) { return SameEntryName(a.c_str(), b); }

// The branded copy of the stub: the script's product, version and
// publisher, and the icon when the payload has one.
bool BrandStub(std::vector<uint8_t>& image, const PayloadPlan& plan, const std::string& stage) {
  const PlannedEntry* script = nullptr;
  const PlannedEntry* icon = nullptr;
  for (const PlannedEntry& entry : plan.entries) {
    if (SameEntryNameText(entry.name, "setup.dat")) script = &entry;
    if (SameEntryNameText(entry.name, "setup.ico")) icon = &entry;
  }
  if (script == nullptr) return true;
  std::vector<uint8_t> scriptBytes;
  if (!ReadBytes(StagedSource(stage, *script), scriptBytes)) {
    Fail("cannot read '" + StagedSource(stage, *script) + "'");
    return false;
  }
  BrandDetails details;
  ReadBrandDetails(scriptBytes, details);
  if (details.productName.empty()) {
    Fail("the script has no [Project Name] to brand the installer with");
    return false;
  }
  if (icon != nullptr && !ReadBytes(StagedSource(stage, *icon), details.icon)) {
    Fail("cannot read '" + StagedSource(stage, *icon) + "'");
    return false;
  }
  std::string problem;
  if (!BrandExecutable(image, details, problem)) {
    Fail("cannot brand the installer: " + problem);
    return false;
  }
  return true;
}

struct PackedEntry {
  std::string name;  // in the installer's code page
  std::string source;
  uint64_t size;
};

// The finished file read back: after what the stub held, exactly the
// entries packed, in order, each expanding to its file's size. Any
// difference is a fault of the build, whatever the packer said.
bool MatchesWhatWasPacked(const std::string& path, uint32_t before, const std::vector<PackedEntry>& packed,
                          uint64_t& stored) {
  InstallerReader reader;
  std::string problem;
  if (!reader.Open(path, problem)) return Fail("the packed installer cannot be read back: " + problem) == 0;
  if (reader.Count() != before + packed.size()) {
    return Fail("the packed installer holds " + std::to_string(reader.Count() - before) + " entries, " +
                std::to_string(packed.size()) + " were packed") == 0;
  }
  stored = 0;
  for (size_t i = 0; i < packed.size(); ++i) {
    const ArchiveEntry& entry = reader.Entry(before + static_cast<uint32_t>(i));
    uint64_t size = reader.ExpandedSize(before + static_cast<uint32_t>(i));
    if (!IsRecordNamed(entry) || packed[i].name != entry.name)
      return Fail("entry " + std::to_string(i + 1) + " of the packed installer is not '" + packed[i].name + "'") == 0;
    if (size != packed[i].size)
      return Fail("entry '" + packed[i].name + "' of the packed installer does not expand to its file's size") == 0;
    stored += entry.storedSize;
  }
  return true;
}

#if !defined(_WIN32)
// osslsigncode sign, as the last step; its output shown on failure.
bool Sign(const BuildOptions& options, const std::string& in, const std::string& out) {
  std::vector<std::string> words = {"osslsigncode", "sign", "-certs", options.signCertificate, "-key",
                                    options.signKey, "-in", in, "-out", out};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // A parent may have left SIGCHLD ignored: the system would then reap the
  // signer by itself, and its exit status could never be read.
  signal(SIGCHLD, SIG_DFL);
  pid_t child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its report is kept, and shown only when it fails.
  std::string report = out + ".txt";
  posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int spawned = posix_spawnp(&child, "osslsigncode", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    Fail("--sign needs osslsigncode (apt-get install osslsigncode)");
    return false;
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  std::string text;
  ReadWholeFile(report, text);
  remove(report.c_str());
  if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s", text.c_str());
    remove(out.c_str());
    Fail("could not sign the installer (osslsigncode failed)");
    return false;
  }
  return true;
}
#endif

int Build(int argc, char** argv) {
  BuildOptions options;
  if (!ParseBuild(argc, argv, options)) return Usage();
  if (!options.signCertificate.empty()) {
#if defined(_WIN32)
    return Fail("--sign: on Windows, build first and then sign the installer with signtool");
#else
    if (!IsFile(options.signCertificate)) return Fail("certificate '" + options.signCertificate + "' is not a file");
    if (!IsFile(options.signKey)) return Fail("key '" + options.signKey + "' is not a file");
#endif
  }
  if (options.stub.empty()) options.stub = FindKitFile(kStubName);
  if (options.stub.empty())
    return Fail(std::string("no ") + kStubName + " beside tarvo or in ../share/tarvo; give it with --stub FILE");
  if (!IsFile(options.stub)) return Fail("stub '" + options.stub + "' is not a file");
  if (SameFile(options.stub, options.output)) return Fail("the output '" + options.output + "' is the stub itself");
  if (!options.noUninstaller && options.uninstaller.empty()) options.uninstaller = FindKitFile(kUninstallerName);
  if (!options.uninstaller.empty() && !IsFile(options.uninstaller))
    return Fail("uninstaller '" + options.uninstaller + "' is not a file");
  if (!options.noUninstaller && options.uninstaller.empty())
    printf("note: no %s beside tarvo or given with --uninstaller: unless the payload carries one, the "
           "installer leaves no uninstall record\n", kUninstallerName);
  for (const std::string& input : options.inputs) {
    if (!IsFile(input) && !(options.inputs.size() == 1 && IsFolder(input)))
      return Fail("'" + input + "' is not a file" + (options.inputs.size() == 1 ? " or a folder" : ""));
  }

  printf("checking the payload\n");
  PayloadPlan plan;
  if (!PlanInputs(options.inputs, options.codePage, options.uninstaller, plan)) {
    fprintf(stderr, "tarvo: the payload was not packed\n");
    return 1;
  }
  if (plan.entries.empty()) return Fail("the payload holds no files");

  // Everything is made in a folder beside OUTPUT, which goes at the end
  // whatever happened; a killed build's folder the next build removes.
  BuildFolder work;
  if (!work.Create(options.output)) return Fail("cannot make a folder to build in beside '" + options.output + "'");
  const std::string stage = work.File("stage");
  if (!MakeStage(stage, plan)) return Fail("cannot write the files made for the installer in '" + work.Path() + "'");
  const CodePage* codePage = FindCodePage(options.codePage);
  std::vector<PackSource> sources;
  std::vector<PackedEntry> packed;
  uint64_t bytesIn = 0;
  for (const PlannedEntry& entry : plan.entries) {
    std::string source = StagedSource(stage, entry);
    ConvertedText name = ConvertToCodePage(entry.name, *codePage);
    if (!name.ok)
      return Fail("'" + source + "': the name cannot be written in the ANSI code page (" +
                  std::to_string(options.codePage) + ") of the installer");
    struct stat info;
    if (stat(source.c_str(), &info) != 0) return Fail("cannot read '" + source + "'");
    bytesIn += static_cast<uint64_t>(info.st_size);
    sources.push_back({source, name.bytes});
    packed.push_back({name.bytes, source, static_cast<uint64_t>(info.st_size)});
  }

  std::vector<uint8_t> image;
  if (!ReadBytes(options.stub, image)) return Fail("cannot read the stub '" + options.stub + "'");
  uint32_t before = 0;
  {
    InstallerReader stub;
    std::string ignored;
    if (stub.Open(options.stub, ignored)) before = stub.Count();
  }
  if (before == 0) {
    printf("branding the installer\n");
    if (!BrandStub(image, plan, stage)) return 1;
  }
  const std::string building = work.File("installer.exe");
  if (!WriteBytes(building, image)) return Fail("cannot write in '" + work.Path() + "'");

  printf("packing %zu entries\n", sources.size());
  fflush(stdout);
  std::string problem;
  {
    ProgressLine progress("compressed");
    bool ok = PackIntoInstaller(building, sources, problem,
                                [&progress](size_t done, size_t total) { progress.Show(done, total); });
    progress.Done();
    if (!ok) return Fail("could not build '" + options.output + "': " + problem);
  }
  uint64_t stored = 0;
  if (!MatchesWhatWasPacked(building, before, packed, stored)) return 1;

  std::string finished = building;
#if !defined(_WIN32)
  if (!options.signCertificate.empty()) {
    finished = work.File("signed.exe");
    if (!Sign(options, building, finished)) return 1;
  }
#endif
  if (!ReplaceFile(finished, options.output)) return Fail("cannot write '" + options.output + "'");
  printf("built %s: entries %zu, bytes in %llu, bytes stored %llu\n", options.output.c_str(), packed.size(),
         static_cast<unsigned long long>(bytesIn), static_cast<unsigned long long>(stored));
  if (!options.signCertificate.empty())
    printf("signed %s with %s\n", options.output.c_str(), options.signCertificate.c_str());
  return 0;
}

// ---- list, extract, verify --------------------------------------------------

int List(int argc, char** argv) {
  if (argc != 1) return Usage();
  InstallerReader reader;
  std::string problem;
  if (!reader.Open(argv[0], problem)) return Fail(problem);
  PrintEntryListing(reader, stdout);
  return 0;
}

// The path below folder that an entry name gives, with its folders made.
bool MakePathFor(const std::string& folder, const std::string& name, std::string& path) {
  path = folder;
  size_t start = 0;
  for (;;) {
    size_t slash = name.find('\\', start);
    if (slash == std::string::npos) break;
    path += "/" + name.substr(start, slash - start);
    if (!IsFolder(path) && !MakeFolder(path)) return false;
    start = slash + 1;
  }
  path += "/" + name.substr(start);
  return true;
}

int Extract(int argc, char** argv) {
  if (argc != 2) return Usage();
  InstallerReader reader;
  std::string problem;
  if (!reader.Open(argv[0], problem)) return Fail(problem);
  std::string folder = argv[1];
  if (!IsFolder(folder) && !MakeFolder(folder)) return Fail("cannot make the folder '" + folder + "'");
  int failures = 0;
  ProgressLine progress("expanded");
  for (uint32_t i = 0; i < reader.Count(); ++i) {
    const ArchiveEntry& entry = reader.Entry(i);
    std::string path;
    if (!IsRecordNamed(entry) || !IsValidEntryName(entry.name)) {
      progress.Done();
      fprintf(stderr, "tarvo: entry %u: its name is no file name or relative path; not extracted\n", i + 1);
      ++failures;
      continue;
    }
    if (!MakePathFor(folder, entry.name, path) || !reader.Expand(i, path, problem)) {
      progress.Done();
      fprintf(stderr, "tarvo: %s\n", problem.empty() ? ("cannot make the folders of '" + path + "'").c_str()
                                                     : problem.c_str());
      problem.clear();
      ++failures;
      continue;
    }
    progress.Show(i + 1, reader.Count());
  }
  progress.Done();
  printf("extracted %u of %u entries into %s\n", reader.Count() - failures, reader.Count(), folder.c_str());
  return failures == 0 ? 0 : 1;
}

int Verify(int argc, char** argv) {
  if (argc != 1) return Usage();
  std::string path = argv[0];
  InstallerReader reader;
  std::string problem;
  if (!reader.Open(path, problem)) {
    // Bytes behind a signature hide the archive from the installer too; say why.
    SignatureReport signature = ReadSignature(reader);
    if (signature.state != signatureAbsent && signature.state != signatureWhole)
      fprintf(stderr, "tarvo: %s: %s\n", path.c_str(), signature.text.c_str());
    return Fail(problem);
  }
  printf("trailer: sound, %u entries, directory at %lu, check table %s\n", reader.Count(),
         static_cast<unsigned long>(reader.Directory().trailer.directoryOffset),
         reader.Table() == checkTableSound ? "sound" : "absent (an archive written before it)");
  int failures = 0;
  {
    ProgressLine progress("checked");
    for (uint32_t i = 0; i < reader.Count(); ++i) {
      if (!reader.Expand(i, "", problem)) {
        progress.Done();
        fprintf(stderr, "tarvo: %s: %s\n", path.c_str(), problem.c_str());
        problem.clear();
        ++failures;
      }
      progress.Show(i + 1, reader.Count());
    }
  }
  printf("entries: %u of %u sound\n", reader.Count() - failures, reader.Count());
  SignatureReport signature = ReadSignature(reader);
  bool signatureFault = signature.state != signatureAbsent && signature.state != signatureWhole;
  if (signatureFault)
    fprintf(stderr, "tarvo: %s: %s\n", path.c_str(), signature.text.c_str());
  else
    printf("signature: %s\n", signature.text.c_str());
  return failures == 0 && !signatureFault ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "version" || command == "--version") {
    printf("tarvo %s\n", TARVO_VERSION);
    return 0;
  }
  if (command == "build") return Build(argc - 2, argv + 2);
  if (command == "check") return Check(argc - 2, argv + 2);
  if (command == "list") return List(argc - 2, argv + 2);
  if (command == "extract") return Extract(argc - 2, argv + 2);
  if (command == "verify") return Verify(argc - 2, argv + 2);
  return Usage();
}
