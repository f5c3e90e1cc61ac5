/*
 * Gives each fuzz target one engine per process and a fresh session per input. startEngine runs
 * once: it silences stdout unless TARROCK_FUZZ_VERBOSE is set, makes a private scratch directory
 * and points TMPDIR at it, then builds the tables, keys and hash tables. Between inputs,
 * resetSession puts every engine global back to its defaults, keeping only the installed pollInput
 * hook and the fixed hash size. Input reaches the engine as a string, the scratch file or standard
 * input. runGuarded and __wrap_exit share the harness record, so an exit() call inside the engine
 * becomes a status returned to the caller.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/config.h"
#include "core/state.h"
#include "eval/evaltables.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "frontend/input.h"
#include "search/ponder.h"
#include "search/state.h"
#include "search/timecontrol.h"
#include "search/tt.h"

namespace tarrock::fuzz {

namespace {

// Hash size every session uses: 1 << 18 = 262144 bytes. resetSession sizes the tables again only
// when the entry count or config.hash no longer matches it.
constexpr int64_t SessionHashBytes = 1 << 18;

// Process-wide record used by every function here and by __wrap_exit. guarded and exitPoint mean
// something only while runGuarded is inside body.
struct Harness {
  bool started = false;
  std::string scratchDir;
  std::string scratchFile;
  bool guarded = false;
  std::jmp_buf exitPoint;
  int exitStatus = 0;
} harness;

// Registered with atexit. The error_code overload reports failure instead of throwing, so a failed
// removal cannot disturb process exit.
void removeScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(harness.scratchDir, ignored);
}

// transTable.configuredEntries is read only after ResizeHashMemory has run.
void sizeHashTables() {
  ResizeHashMemory(SessionHashBytes);
  AllocateHashTable(transTable.configuredEntries);
  AllocatePawnTable();
}

}  // namespace

void startEngine() {
  // Later calls return at once, so a target may call this at the start of every input.
  if (harness.started) return;
  harness.started = true;
  if (!std::getenv("TARROCK_FUZZ_VERBOSE") && !std::freopen("/dev/null", "w", stdout)) fail("cannot silence stdout");
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing XXXXXX in place. That is why pattern's own buffer is passed and
  // then kept as the directory name.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarrock-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("cannot make a scratch directory under %s", pattern.c_str());
  harness.scratchDir = pattern;
  harness.scratchFile = pattern + "/input";
  std::atexit(removeScratchDir);
  // The EPD runner writes its results and failures files to TMPDIR.
  setenv("TMPDIR", harness.scratchDir.c_str(), 1);
  resetRandom();
  InitEvalTables();
  initKeys();
  sizeHashTables();
}

void resetSession() {
  // Each global is replaced by a default-constructed value, so nothing from the previous input
  // reaches the next one.
  frontend = FrontendState();
  frontend.tablebasesEnabled = 0;  // the tablebase readers have targets of their own
  const auto pollInput = search.pollInput;  // a hook the target may have installed
  search = SearchState();
  search.pollInput = pollInput;
  search.nodeLimit = search.defaultNodeLimit = SearchNodeBudget;
  timeControl = TimeControl();
  ponderState = PonderState();
  evalVars = EvalVariables();
  ResetConfiguration();
  config.tbPath.clear();
  // Reallocation happens only on a mismatch, but both tables are cleared on every call.
  if (transTable.entryCount != transTable.configuredEntries || config.hash != SessionHashBytes) sizeHashTables();
  ClearHashTable();
  ClearPawnTable();
}

// Stops at the first zero byte, at size or at maxLength, whichever comes first. For example, bytes
// 'e','4',0,'x' with size 4 give "e4".
std::string inputText(const uint8_t* data, size_t size, size_t maxLength) {
  size_t n = 0;
  while (n < size && n < maxLength && data[n]) ++n;
  return std::string(reinterpret_cast<const char*>(data), n);
}

// Overwrites the same file on every call. The returned pointer is into harness.scratchFile, which
// nothing here reassigns after startEngine.
const char* writeScratchFile(const std::string& text) {
  FILE* f = std::fopen(harness.scratchFile.c_str(), "wb");
  if (!f) fail("cannot write %s", harness.scratchFile.c_str());
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) fail("short write");
  std::fclose(f);
  return harness.scratchFile.c_str();
}

std::string scratchPath(const std::string& name) { return harness.scratchDir + "/" + name; }

void useAsStandardInput(const std::string& text) {
  // dup2 makes descriptor 0 read the scratch file, and the spare descriptor is then closed.
  // ResetInput runs only after descriptor 0 has been replaced.
  int fd = ::open(writeScratchFile(text), O_RDONLY);
  if (fd < 0 || ::dup2(fd, 0) < 0) fail("cannot redirect standard input");
  ::close(fd);
  ResetInput();
}

// Returns -1 when body returns normally, otherwise the status given to exit(). guarded is cleared
// on both paths, so an exit() outside runGuarded ends the process.
int runGuarded(void (*body)(void*), void* arg) {
  // Nonzero only when __wrap_exit jumps back here; the first pass returns 0 and runs body.
  if (setjmp(harness.exitPoint) != 0) {
    harness.guarded = false;
    return harness.exitStatus;
  }
  harness.guarded = true;
  body(arg);
  harness.guarded = false;
  return -1;
}

// stdout is flushed first so engine output comes before the finding line; abort then ends the run
// as a crash.
void fail(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::fputs("FUZZ FINDING: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

}  // namespace tarrock::fuzz

// The targets link with -Wl,--wrap=exit: the engine's own exit() calls (a
// "quit", a fatal error) end the current input instead of the process.
extern "C" [[noreturn]] void __real_exit(int status);
// Outside runGuarded the real exit runs. Inside it, stdout is flushed, the status is stored and
// control returns to runGuarded's setjmp.
extern "C" [[noreturn]] void __wrap_exit(int status) {
  using tarrock::fuzz::harness;
  if (!harness.guarded) __real_exit(status);
  std::fflush(stdout);
  harness.exitStatus = status;
  std::longjmp(harness.exitPoint, 1);
}
