/*
 * Reads and writes the opening book: a fixed-size header followed by fixed-size records, each
 * holding a position key, game counts, a learning value and flags, with the records in ascending
 * key order. OpenBook or OpenBookFromBytes puts a stream into the shared book state, checks the
 * header's version and record count, and clears the key cache. BookFind then binary-searches the
 * records, caching the keys of the midpoints it reads, and ReadBookEntry and WriteBookEntry reach
 * one record by its index. Every number on disk goes through put32 and get32, so the file is
 * little-endian whatever the host's byte order. A failed seek, read or write on an open book ends
 * the process.
 */
#include "book/bookfile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "book/state.h"
#include "core/memory.h"
#include "core/output.h"
#include "core/state.h"
#include "search/timecontrol.h"

#ifndef TARROCK_BOOK_DIR
// Can be set at build time to the directory the book is installed in.
#define TARROCK_BOOK_DIR "/usr/local/share/games/tarrock"
#endif

namespace tarrock {

BookState book;

namespace {

// Writes the lowest byte first, so the bytes on disk do not depend on the host's byte order.
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Zero-fills the whole field and copies at most size - 1 characters, so the field always ends in a
// null even when text is longer.
void copyText(char* out, size_t size, const char* text) {
  std::memset(out, 0, size);
  std::strncpy(out, text, size - 1);
}

[[noreturn]] void bookIoFailure(const char* what) {
  PrintInfo("book: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

void disableBook() {
  CloseBook();
  frontend.bookEnabled = 0;
}

// Record 3, for example, starts at BookHeaderSize + 3 * BookEntrySize.
bool seekRecord(FILE* f, int32_t index) {
  return std::fseek(f, long(BookHeaderSize) + long(BookEntrySize) * index, SEEK_SET) == 0;
}

// The records the file holds after its header.
long recordsPresent(FILE* f) {
  // Leaves the stream at its end; callers seek before their next read.
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  if (size < BookHeaderSize) return -1;
  // Integer division drops a partly written record at the end of the file.
  return (size - BookHeaderSize) / BookEntrySize;
}

// Takes ownership of f: every failure path closes it through disableBook.
int openStream(FILE* f, const char* name) {
  book.file = f;
  BookHeader header;
  if (!ReadBookHeader(header)) {
    PrintInfo("Invalid book file: %s\n", name);
    disableBook();
    return -1;
  }
  PrintInfo("Book version %s created %s\n", header.version, header.created);
  PrintInfo("%d book moves, depth=%d\n", header.count, header.depth);
  if (std::strcmp(header.version, BookVersion) != 0) {
    PrintInfo("Fatal: cannot use book version %s, expecting %s\n", header.version, BookVersion);
    disableBook();
    return -1;
  }
  long present = recordsPresent(f);
  // The count must fit in what the file holds, because BookFind searches [0, count) and
  // ReadBookEntry ends the process on a short read.
  if (header.count < 0 || present < 0 || header.count > present) {
    PrintInfo("Invalid book file: %s\n", name);
    disableBook();
    return -1;
  }
  book.count = header.count;
  // The cache is allocated on the first open and kept across later opens; it is cleared each time
  // because its slots index records of the previous file.
  if (!book.cache) book.cache = static_cast<BookCacheSlot*>(AllocateOrDie(sizeof(BookCacheSlot) * BookCacheSlots));
  std::memset(book.cache, 0, sizeof(BookCacheSlot) * BookCacheSlots);
  // Book choices differ from run to run.
  uint32_t m = Ticks() % 50;
  // Ticks() % 50 gives m in 0..49, so 1 to 25 values are drawn and dropped, moving the shared
  // generator to a different point.
  for (uint32_t i = 0; i < m / 2 + 1; ++i) random32();
  return 0;
}

}  // namespace

BookHeader MakeBookHeader(const char* created, int32_t count, int32_t depth) {
  BookHeader header;
  copyText(header.version, sizeof header.version, BookVersion);
  copyText(header.created, sizeof header.created, created);
  header.count = count;
  header.depth = depth;
  return header;
}

void FormatBookTime(char* out, size_t size, std::time_t when) {
  static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  // The modulo keeps a bad tm field inside the name tables; tm_year counts from 1900.
  std::snprintf(out, size, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday % 7], months[local.tm_mon % 12],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
}

// Layout: version in bytes 0-31, creation text in 32-59, count at 60, depth at 64, any remaining
// header bytes zero.
void EncodeBookHeader(const BookHeader& header, unsigned char* bytes) {
  std::memset(bytes, 0, BookHeaderSize);
  std::memcpy(bytes, header.version, 32);
  std::memcpy(bytes + 32, header.created, 28);
  put32(bytes + 60, uint32_t(header.count));
  put32(bytes + 64, uint32_t(header.depth));
}

void DecodeBookHeader(const unsigned char* bytes, BookHeader& header) {
  std::memcpy(header.version, bytes, 32);
  // The file's bytes may lack a terminator, so the last character of each text field is forced to
  // null.
  header.version[31] = '\0';
  std::memcpy(header.created, bytes + 32, 28);
  header.created[27] = '\0';
  header.count = int32_t(get32(bytes + 60));
  header.depth = int32_t(get32(bytes + 64));
}

void EncodeBookEntry(const BookEntry& entry, unsigned char* bytes) {
  // The 64-bit key is stored low word first, then high word.
  put32(bytes, uint32_t(entry.key));
  put32(bytes + 4, uint32_t(entry.key >> 32));
  put32(bytes + 8, entry.played);
  put32(bytes + 12, entry.whiteWins);
  put32(bytes + 16, entry.blackWins);
  put32(bytes + 20, entry.draws);
  put32(bytes + 24, entry.learn);
  put32(bytes + 28, entry.flags);
}

void DecodeBookEntry(const unsigned char* bytes, BookEntry& entry) {
  entry.key = HashKey(get32(bytes)) | HashKey(get32(bytes + 4)) << 32;
  entry.played = get32(bytes + 8);
  entry.whiteWins = get32(bytes + 12);
  entry.blackWins = get32(bytes + 16);
  entry.draws = get32(bytes + 20);
  entry.learn = get32(bytes + 24);
  entry.flags = get32(bytes + 28);
}

bool ReadHeaderAt(FILE* f, BookHeader& header) {
  unsigned char bytes[BookHeaderSize];
  // Seeks to the start first, so the header can be read whatever the stream's position.
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  if (std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes) return false;
  DecodeBookHeader(bytes, header);
  return true;
}

bool WriteHeaderAt(FILE* f, const BookHeader& header) {
  unsigned char bytes[BookHeaderSize];
  EncodeBookHeader(header, bytes);
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  return std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
}

bool ReadEntry(FILE* f, BookEntry& entry) {
  unsigned char bytes[BookEntrySize];
  if (std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes) return false;
  DecodeBookEntry(bytes, entry);
  return true;
}

bool WriteEntry(FILE* f, const BookEntry& entry) {
  unsigned char bytes[BookEntrySize];
  EncodeBookEntry(entry, bytes);
  return std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
}

int OpenBook(const char* name, bool quietWhenMissing) {
  CloseBook();
  if (!name || !*name) {
    PrintInfo("Opening book disabled");
    frontend.bookEnabled = 0;
    return -1;
  }
  PrintInfo("Open book: %s\n", name);
  // Read-write is tried first so that BookLearn can update records; a file that cannot be written
  // is opened for reading only.
  FILE* f = std::fopen(name, "rb+");
  if (!f) {
    f = std::fopen(name, "rb");
    if (!f) {
      frontend.bookEnabled = 0;
      // A missing file that the caller expects may be missing goes only to the log.
      if (quietWhenMissing && errno == ENOENT)
        PrintToLog("Cannot open opening book: %s: %s\n", name, std::strerror(errno));
      else
        PrintInfo("Cannot open opening book: %s: %s\n", name, std::strerror(errno));
      return -1;
    }
    PrintInfo("Book open in read only mode\n");
    // Set after CloseBook, which clears it, and before openStream; BookLearn checks it before
    // writing.
    book.readOnly = 1;
  }
  return openStream(f, name);
}

int OpenBookFromBytes(const void* data, size_t size, const char* name) {
  CloseBook();
  // The bytes are copied to a temporary file so that the same stream code reads them; tmpfile
  // opens it for update and removes it on close, so learned changes are lost when the book closes.
  FILE* f = std::tmpfile();
  if (!f || (size && std::fwrite(data, 1, size, f) != size)) {
    if (f) std::fclose(f);
    frontend.bookEnabled = 0;
    PrintInfo("Cannot open opening book: %s: %s\n", name, std::strerror(errno));
    return -1;
  }
  PrintInfo("Open book: %s\n", name);
  return openStream(f, name);
}

void CloseBook() {
  // The key cache is kept for the next open.
  if (book.file) std::fclose(book.file);
  book.file = nullptr;
  book.readOnly = 0;
  book.count = 0;
}

int ReadBookHeader(BookHeader& header) { return book.file && ReadHeaderAt(book.file, header) ? 1 : 0; }

void ReadBookEntry(int32_t index, BookEntry& entry) {
  if (!seekRecord(book.file, index)) bookIoFailure("fseek");
  if (!ReadEntry(book.file, entry)) bookIoFailure("fread");
}

void WriteBookEntry(int32_t index, const BookEntry& entry) {
  if (!seekRecord(book.file, index)) bookIoFailure("fseek");
  // The record leaves the stream's buffer at once, in one write of its 32
  // bytes: a process ended at any moment leaves each record either as it
  // was or as learned, never half written.
  if (!WriteEntry(book.file, entry) || std::fflush(book.file) != 0) bookIoFailure("fwrite");
}

int32_t BookFind(HashKey key, int32_t lo, int32_t hi) {
  // Small ranges are read in one pass; the buffer is static so that a probe
  // allocates nothing.
  static unsigned char range[512 * BookEntrySize];
  // Precondition: records in [lo, hi) are in ascending key order. For lo 0 and hi 2000, mid is
  // 1000; if the key is lower, hi becomes 1000, the next mid is 500, and a range of 500 records is
  // then read in one pass.
  while (true) {
    int32_t n = hi - lo;
    if (n <= 512) {
      if (n <= 0 || !seekRecord(book.file, lo)) return -1;
      size_t bytes = std::fread(range, 1, size_t(n) * BookEntrySize, book.file);
      if (bytes < size_t(n) * BookEntrySize && std::ferror(book.file)) bookIoFailure("fread");
      // At the end of the file the rest of the range is not there.
      int32_t read = int32_t(bytes / BookEntrySize);
      for (int32_t i = 0; i < read; ++i) {
        BookEntry entry;
        DecodeBookEntry(range + size_t(i) * BookEntrySize, entry);
        if (entry.key == key) return lo + i;
      }
      return -1;
    }
    int32_t mid = lo + n / 2;
    // Slots are chosen by index modulo BookCacheSlots; a slot holding another index is read from
    // the file and overwritten.
    BookCacheSlot& slot = book.cache[mid % BookCacheSlots];
    HashKey midKey = 0;
    ++book.cacheProbes;
    if (slot.index == uint32_t(mid)) {
      ++book.cacheHits;
      midKey = slot.key;
    }
    if (midKey == 0) {
      BookEntry entry;
      ReadBookEntry(mid, entry);
      midKey = entry.key;
      slot.key = midKey;
      slot.index = uint32_t(mid);
    }
    if (midKey == key) return mid;
    if (key < midKey) hi = mid;
    else lo = mid;
  }
}

std::string ChooseBookFile(const std::string& name, bool named, const std::vector<std::string>& installedBooks) {
  // A name given explicitly, a name other than the default, or an existing file is used as it is;
  // otherwise the first installed book that exists is used, and failing that the name, so opening
  // reports the missing file.
  if (named || name != DefaultBookName || access(name.c_str(), F_OK) == 0) return name;
  for (const std::string& installed : installedBooks)
    if (access(installed.c_str(), F_OK) == 0) return installed;
  return name;
}

std::vector<std::string> InstalledBookPaths() {
  std::vector<std::string> paths;
  char self[4096];
  // readlink does not add a terminator, so only its returned length is used.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string binary(self, size_t(n));
    size_t slash = binary.rfind('/');
    if (slash != std::string::npos)
      paths.push_back(binary.substr(0, slash) + "/../share/games/tarrock/" + DefaultBookName);
  }
  paths.push_back(std::string(TARROCK_BOOK_DIR) + "/" + DefaultBookName);
  return paths;
}

}  // namespace tarrock
