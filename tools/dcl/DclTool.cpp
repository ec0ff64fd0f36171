// tarvo-dcl: compresses and expands files in the compressed entry stream
// format from the command line.
//
//   tarvo-dcl implode [--ascii] [--dict 1024|2048|4096] IN OUT
//   tarvo-dcl explode IN OUT
//
// Exit status 0 on success; otherwise a one-line message on standard error
// and no OUT file changed: the output goes to a temporary file next to OUT
// that replaces OUT only when everything succeeded.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/Dcl.h"

namespace {

enum { exitFailure = 1, exitUsage = 2 };

const char usage[] =
    "usage: tarvo-dcl implode [--ascii] [--dict 1024|2048|4096] IN OUT | tarvo-dcl explode IN OUT";

struct Files {
  FILE* input;
  FILE* output;
  unsigned long long bytesRead;
  bool readFailed;
  bool writeFailed;
  // explode refuses a first read of 4 bytes or fewer, yet 4 bytes are the
  // whole stream of an empty file: such an input gets one zero byte after
  // it, which the stream never uses when its end marker is complete.
  bool padShortInput;
};

unsigned ReadInput(char* buffer, unsigned* size, void* context) {
  Files* files = static_cast<Files*>(context);
  size_t got = fread(buffer, 1, *size, files->input);
  if (got < *size && ferror(files->input)) files->readFailed = true;
  files->bytesRead += got;
  if (files->padShortInput && got < *size && files->bytesRead <= 4 && feof(files->input)) {
    buffer[got++] = 0;
    files->padShortInput = false;
  }
  return static_cast<unsigned>(got);
}

void WriteOutput(char* buffer, unsigned* size, void* context) {
  Files* files = static_cast<Files*>(context);
  if (fwrite(buffer, 1, *size, files->output) != *size) files->writeFailed = true;
}

const char* ExplodeError(unsigned result) {
  switch (result) {
    case dclBadDictionarySize: return "not a compressed stream (dictionary size code is not 4, 5 or 6)";
    case dclBadLiteralMode: return "not a compressed stream (literal mode is not 0 or 1)";
    case dclInputTooShort: return "too short to be a compressed stream";
    case dclInputEnded: return "the stream ends before its end marker";
    case dclDistanceTooFar: return "damaged stream (a copy reaches back before the first byte)";
    default: return "cannot be expanded";
  }
}

int Fail(const std::string& message) {
  fprintf(stderr, "tarvo-dcl: %s\n", message.c_str());
  return exitFailure;
}

struct Options {
  bool implode = false;
  unsigned literalMode = dclLiteralBinary;
  unsigned dictionarySize = 4096;
  const char* input = nullptr;
  const char* output = nullptr;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  std::string command = argv[1];
  if (command == "implode") {
    options.implode = true;
  } else if (command != "explode") {
    return false;
  }
  std::vector<const char*> paths;
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    if (options.implode && argument == "--ascii") {
      options.literalMode = dclLiteralCoded;
    } else if (options.implode && argument == "--dict" && i + 1 < argc) {
      std::string size = argv[++i];
      if (size != "1024" && size != "2048" && size != "4096") return false;
      options.dictionarySize = static_cast<unsigned>(atoi(size.c_str()));
    } else if (argument.size() > 1 && argument[0] == '-') {
      return false;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2) return false;
  options.input = paths[0];
  options.output = paths[1];
  return true;
}

// Runs the kit from the input to a temporary file beside the output and
// puts it in the output's place once everything succeeded.
int Run(const Options& options) {
  Files files{};
  files.input = fopen(options.input, "rb");
  if (files.input == nullptr) return Fail(std::string("cannot open '") + options.input + "': " + strerror(errno));
  std::string temporary = std::string(options.output) + ".XXXXXX";
  int descriptor = mkstemp(&temporary[0]);
  if (descriptor < 0) {
    int error = errno;
    fclose(files.input);
    return Fail(std::string("cannot create '") + options.output + "': " + strerror(error));
  }
  // mkstemp makes the file private; give it the permissions of a plain new file.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  files.output = fdopen(descriptor, "wb");
  files.padShortInput = !options.implode;

  std::vector<char> work(dclWorkBufferSize);
  unsigned result;
  if (options.implode) {
    unsigned literalMode = options.literalMode;
    unsigned dictionarySize = options.dictionarySize;
    result = implode(ReadInput, WriteOutput, work.data(), &files, &literalMode, &dictionarySize);
  } else {
    result = explode(ReadInput, WriteOutput, work.data(), &files);
  }
  fclose(files.input);
  if (fflush(files.output) != 0) files.writeFailed = true;
  if (fclose(files.output) != 0) files.writeFailed = true;

  std::string error;
  if (files.readFailed) {
    error = std::string("cannot read '") + options.input + "'";
  } else if (files.writeFailed) {
    error = std::string("cannot write '") + options.output + "'";
  } else if (result != dclSuccess) {
    error = options.implode ? "implode failed with result " + std::to_string(result)
                            : std::string("'") + options.input + "': " + ExplodeError(result);
  } else if (rename(temporary.c_str(), options.output) != 0) {
    error = std::string("cannot replace '") + options.output + "': " + strerror(errno);
  }
  if (!error.empty()) {
    unlink(temporary.c_str());
    return Fail(error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    fprintf(stderr, "%s\n", usage);
    return exitUsage;
  }
  return Run(options);
}
