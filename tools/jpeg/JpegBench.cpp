// tarvo-jpeg-bench TARVO_JPEG PICTURE.jpg...: decode times of this decoder
// beside djpeg's on the same pictures. Both are timed the same way, as whole
// program runs writing their output to /dev/null (best of several runs); the
// in-process decode time of this decoder is printed as well.
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

#include "jpeg/JpegDecoder.h"

extern char** environ;

namespace {

const int kRuns = 25;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Best wall time of kRuns runs of a program, in milliseconds; -1 on failure.
double TimeProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    double start = Now();
    pid_t child;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    double elapsed = (Now() - start) * 1000;
    if (elapsed < best) best = elapsed;
  }
  return best;
}

double TimeInProcess(const std::vector<uint8_t>& jpeg, int& width, int& height) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    double start = Now();
    JpegDecoder decoder;
    decoder.ReadHeader(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    if (!decoder.Decode(nullptr)) return -1;
    width = decoder.Width();
    height = decoder.Height();
    decoder.Release();
    double elapsed = (Now() - start) * 1000;
    if (elapsed < best) best = elapsed;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarvo-jpeg-bench TARVO_JPEG PICTURE.jpg...\n");
    return 2;
  }
  printf("%-28s %11s %12s %12s %12s %7s\n", "picture", "size", "in-process", "tarvo-jpeg", "djpeg", "ratio");
  for (int i = 2; i < argc; ++i) {
    std::vector<uint8_t> jpeg;
    FILE* file = fopen(argv[i], "rb");
    if (!file) {
      fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    int c;
    while ((c = fgetc(file)) != EOF) jpeg.push_back(static_cast<uint8_t>(c));
    fclose(file);
    int width = 0, height = 0;
    double inProcess = TimeInProcess(jpeg, width, height);
    double ours = TimeProgram({argv[1], argv[i], "/dev/null"});
    double reference = TimeProgram({"djpeg", "-nosmooth", "-outfile", "/dev/null", argv[i]});
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    char size[32];
    snprintf(size, sizeof size, "%dx%d", width, height);
    printf("%-28s %11s %9.2f ms %9.2f ms %9.2f ms %6.2fx\n", name.c_str(), size, inProcess, ours, reference,
           reference > 0 ? ours / reference : 0.0);
  }
  return 0;
}
