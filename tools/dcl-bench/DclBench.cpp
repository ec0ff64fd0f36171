// dcl-bench CORPUS [REPEATS]: compresses every file of each class folder of
// CORPUS (pe/, text/, bmp/, ...) one by one, as the installer stores its
// entries, and prints per class and in total, side by side:
//   input bytes; our stream bytes (optimal parse, binary literals, 4096
//   window); the bytes of a greedy parse with the same match finder; zlib's
//   deflate level 9 bytes; implode and explode MB/s; deflate -9 and inflate
//   MB/s. Speeds are input (uncompressed) bytes per second, the median of
//   REPEATS timed runs (default 5), on one thread.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "archive/Dcl.h"
#include "archive/ImplodeInternal.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The callbacks' context: input read from memory, output written to memory.
struct Endpoints {
  // Borrowed: the caller's vector must outlive the codec call. offset is the next unread byte and
  // never passes the input's size.
  const Bytes* input;
  size_t offset;
  // A fixed buffer the caller has already sized. size counts the bytes written so far and doubles
  // as the next write position.
  unsigned char* data;
  size_t size, capacity;
  bool overflow;
};

// Hands out at most what is left, so a 10-byte input asked for 4 bytes at a time yields 4, 4, 2
// and then 0, which marks the end.
unsigned ReadMemory(char* buffer, unsigned* size, void* context) {
  Endpoints* s = static_cast<Endpoints*>(context);
  size_t count = std::min<size_t>(*size, s->input->size() - s->offset);
  memcpy(buffer, s->input->data() + s->offset, count);
  s->offset += count;
  return static_cast<unsigned>(count);
}

void WriteMemory(char* buffer, unsigned* size, void* context) {
  Endpoints* s = static_cast<Endpoints*>(context);
  // A chunk that does not fit is dropped whole. The callback returns nothing, so the flag is the
  // only report; it stays set, and callers must check it besides the codec's result.
  if (s->size + *size > s->capacity) {
    s->overflow = true;
    return;
  }
  memcpy(s->data + s->size, buffer, *size);
  s->size += *size;
}

struct File {
  std::string name;
  Bytes data;
  Bytes ours;   // optimal stream
  Bytes zlib9;  // deflate level 9
  size_t greedyBytes = 0;
};

// Prepare adds up the byte counts and Time sets the seconds, which cover one pass over all files
// of the class. The total row uses the same type.
struct Class {
  std::string name;
  std::vector<File> files;
  size_t input = 0, ours = 0, greedy = 0, zlib9 = 0;
  double implodeSeconds = 0, explodeSeconds = 0, deflateSeconds = 0, inflateSeconds = 0;
};

// Appends to data rather than replacing it, so the caller passes an empty vector.
bool LoadFile(const std::string& path, Bytes& data) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
  fclose(f);
  return true;
}

// readdir gives no fixed order, so sorting keeps the rows the same from run to run. Names starting
// with a dot are skipped, "." and ".." among them; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> SortedEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// With wantDirectory false this asks for a regular file, not merely for something other than a
// folder. Links are followed, and a failed stat is false either way.
bool IsDirectory(const std::string& path, bool wantDirectory) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return wantDirectory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so the caller's order survives. An even count gives the upper middle: of 4 values,
// index 2, the third smallest. The list must not be empty, which main ensures by running at least
// once.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Stream of one file with the given parse; returns false on any failure.
bool Implode(const Bytes& in, ImplodeParse parse, Bytes& out) {
  // Leaves room for a stream larger than its input: 1000 bytes get 1000 + 250 + 4096 = 5346. This
  // must come before the sink takes the data pointer, since resizing may move the buffer.
  out.resize(in.size() + in.size() / 4 + 4096);
  Endpoints sink{&in, 0, out.data(), 0, out.size(), false};
  ImplodeOptions options{parse, 0, 0, 0};
  unsigned r = ImplodeWith(ReadMemory, WriteMemory, &sink, dclLiteralBinary, 4096, &options, nullptr);
  out.resize(sink.size);
  return r == dclSuccess && !sink.overflow;
}

// Runs the public implode entry point, the one being timed. The caller sizes out to the expected
// stream length, and any other length counts as failure; the contents are not compared.
bool ImplodeProduct(const Bytes& in, Bytes& out, std::vector<char>& work) {
  Endpoints sink{&in, 0, out.data(), 0, out.size(), false};
  unsigned mode = dclLiteralBinary, size = 4096;
  unsigned r = implode(ReadMemory, WriteMemory, work.data(), &sink, &mode, &size);
  return r == dclSuccess && !sink.overflow && sink.size == out.size();
}

// The caller sizes out to the original length, so a result that is too short fails on the size
// check and one too long on overflow.
bool Explode(const Bytes& stream, Bytes& out, std::vector<char>& work) {
  Endpoints sink{&stream, 0, out.data(), 0, out.size(), false};
  unsigned r = explode(ReadMemory, WriteMemory, work.data(), &sink);
  return r == dclSuccess && !sink.overflow && sink.size == out.size();
}

// Prepares the streams and checks every round trip once before timing.
bool Prepare(Class& c) {
  std::vector<char> work(dclWorkBufferSize);
  for (File& f : c.files) {
    Bytes greedy;
    if (!Implode(f.data, implodeOptimal, f.ours) || !Implode(f.data, implodeGreedy, greedy)) {
      fprintf(stderr, "dcl-bench: implode failed on %s\n", f.name.c_str());
      return false;
    }
    f.greedyBytes = greedy.size();
    Bytes back(f.data.size());
    if (!Explode(f.ours, back, work) || back != f.data) {
      fprintf(stderr, "dcl-bench: round trip failed on %s\n", f.name.c_str());
      return false;
    }
    // bound goes in as the buffer's capacity and comes back as the compressed length, hence the
    // second resize.
    uLongf bound = compressBound(f.data.size());
    f.zlib9.resize(bound);
    if (compress2(f.zlib9.data(), &bound, f.data.data(), f.data.size(), 9) != Z_OK) return false;
    f.zlib9.resize(bound);
    c.input += f.data.size();
    c.ours += f.ours.size();
    c.greedy += f.greedyBytes;
    c.zlib9 += f.zlib9.size();
  }
  return true;
}

// Needs Prepare to have run, as its streams are the input of the explode and inflate passes and
// their lengths size the buffers.
void Time(Class& c, int repeats) {
  std::vector<char> work(dclWorkBufferSize);
  std::vector<double> implodeT, explodeT, deflateT, inflateT;
  std::vector<Bytes> scratch;
  // Allocated before the clock starts. Shrinking a vector keeps its capacity, so the resizes
  // inside the timed passes can normally reuse this memory.
  for (const File& f : c.files) scratch.push_back(Bytes(std::max(f.data.size(), f.ours.size()) + 1024));
  for (int r = 0; r < repeats; ++r) {
    double t = Now();
    for (size_t i = 0; i < c.files.size(); ++i) {
      Bytes& out = scratch[i];
      out.resize(c.files[i].ours.size());
      if (!ImplodeProduct(c.files[i].data, out, work)) fprintf(stderr, "dcl-bench: implode differs\n");
    }
    implodeT.push_back(Now() - t);
    t = Now();
    for (size_t i = 0; i < c.files.size(); ++i) {
      Bytes& out = scratch[i];
      out.resize(c.files[i].data.size());
      if (!Explode(c.files[i].ours, out, work)) fprintf(stderr, "dcl-bench: explode failed\n");
    }
    explodeT.push_back(Now() - t);
    t = Now();
    for (size_t i = 0; i < c.files.size(); ++i) {
      Bytes& out = scratch[i];
      uLongf size = compressBound(c.files[i].data.size());
      out.resize(size);
      compress2(out.data(), &size, c.files[i].data.data(), c.files[i].data.size(), 9);
    }
    deflateT.push_back(Now() - t);
    t = Now();
    for (size_t i = 0; i < c.files.size(); ++i) {
      Bytes& out = scratch[i];
      // The expected length has to be supplied, because a zlib stream does not record it.
      uLongf size = c.files[i].data.size();
      out.resize(size);
      if (uncompress(out.data(), &size, c.files[i].zlib9.data(), c.files[i].zlib9.size()) != Z_OK)
        fprintf(stderr, "dcl-bench: inflate failed\n");
    }
    inflateT.push_back(Now() - t);
  }
  // Each median is taken on its own, so the four may come from different runs.
  c.implodeSeconds = Median(implodeT);
  c.explodeSeconds = Median(explodeT);
  c.deflateSeconds = Median(deflateT);
  c.inflateSeconds = Median(inflateT);
}

void PrintRow(const Class& c) {
  double mb = c.input / 1e6;
  // The cast to double keeps the difference from wrapping when our stream is the larger. Greedy
  // 1000 against ours 950 prints 5.00%. The last two columns divide zlib's time by ours, so 2 s
  // against 0.5 s prints 4.00x and above 1 means ours is faster.
  printf("%-6s %5zu %11zu %11zu %11zu %11zu %7.2f%% %8.1f %8.1f %8.1f %8.1f %6.2fx %6.2fx\n", c.name.c_str(),
         c.files.size(), c.input, c.ours, c.greedy, c.zlib9, 100.0 * ((double)c.greedy - c.ours) / c.greedy,
         mb / c.implodeSeconds, mb / c.explodeSeconds, mb / c.deflateSeconds, mb / c.inflateSeconds,
         c.deflateSeconds / c.implodeSeconds, c.inflateSeconds / c.explodeSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: dcl-bench CORPUS [REPEATS]\n");
    return 2;
  }
  std::string corpus = argv[1];
  // atoi gives 0 for text that is not a number, which the next line raises to one run.
  int repeats = argc > 2 ? atoi(argv[2]) : 5;
  if (repeats < 1) repeats = 1;
  std::vector<Class> classes;
  for (const std::string& name : SortedEntries(corpus)) {
    std::string dir = corpus + "/" + name;
    if (!IsDirectory(dir, true)) continue;
    Class c;
    c.name = name;
    for (const std::string& file : SortedEntries(dir)) {
      File f;
      f.name = dir + "/" + file;
      // Empty files are left out, so every class kept has input bytes to divide by.
      if (!IsDirectory(f.name, false) || !LoadFile(f.name, f.data) || f.data.empty()) continue;
      c.files.push_back(std::move(f));
    }
    if (!c.files.empty()) classes.push_back(std::move(c));
  }
  if (classes.empty()) {
    fprintf(stderr, "dcl-bench: no class folders with files in %s\n", corpus.c_str());
    return 1;
  }
  Class total;
  total.name = "total";
  for (Class& c : classes) {
    if (!Prepare(c)) return 1;
    Time(c, repeats);
    // Only the number of files matters for the total row; the added elements stay blank.
    total.files.resize(total.files.size() + c.files.size());
    total.input += c.input;
    total.ours += c.ours;
    total.greedy += c.greedy;
    total.zlib9 += c.zlib9;
    // Summing seconds weights the total speed by time: 100 MB in 1 s plus 100 MB in 4 s gives 40
    // MB/s, not the 62.5 average.
    total.implodeSeconds += c.implodeSeconds;
    total.explodeSeconds += c.explodeSeconds;
    total.deflateSeconds += c.deflateSeconds;
    total.inflateSeconds += c.inflateSeconds;
  }
  printf("Streams: binary literals, 4096-byte window. MB/s = uncompressed MB per second, median of %d runs.\n",
         repeats);
  printf("%-6s %5s %11s %11s %11s %11s %8s %8s %8s %8s %8s %7s %7s\n", "class", "files", "input", "ours",
         "greedy", "zlib-9", "vs-greedy", "implode", "explode", "deflate9", "inflate", "imp/def", "exp/inf");
  for (const Class& c : classes) PrintRow(c);
  PrintRow(total);
  return 0;
}
