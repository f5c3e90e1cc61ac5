/*
 * Keeps the registry of Syzygy files and turns a probing board into a stored value. SzRegister
 * scans folders under openLock and records one Table per material with the paths of its WDL and
 * DTZ files, opening nothing. On a file's first probe, ready maps it, and parseFile checks the
 * whole layout and fills one SubTable per leading-pawn file and stored side. The outcome is
 * published through an atomic state, so later probes skip the lock. A probe runs locate (table and
 * colour orientation), then placeAndIndex (sub-table and index), then decode, and SzRawWdl and
 * SzRawDtz convert the result.
 */
#include "tablebase/syzygyfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/output.h"

namespace tarrock {

namespace {

// Compared with the first four bytes of a file, read little-endian.
constexpr uint32_t WdlMagic = 0x5d23e871u;
constexpr uint32_t DtzMagic = 0xa50c66d7u;
constexpr int Wdl = 0, Dtz = 1;

// ---------------------------------------------------------------------------
// Numbering tables for the index functions, built once.

struct IndexTables {
  uint64_t binomial[65][8];   // C(n, k), 0 when k > n
  int16_t kingPair[10][64];   // KK encoding, -1 for pairs never used
  int8_t triangle[64];        // T(sq) on the a1-d1-d4 triangle, else -1
  int8_t below[64];           // L(sq) below the a1-h8 diagonal, else -1
  uint8_t pawnTwist[64];      // Tw(sq) of the 48 pawn squares
  uint64_t pawnLead[8][64];   // Pidx(k, sq)
  uint64_t pawnFactor[8][4];  // PF(k, t)

  IndexTables() {
    for (int n = 0; n <= 64; ++n)
      for (int k = 0; k < 8; ++k)
        binomial[n][k] = k == 0 ? 1 : n == 0 ? 0 : binomial[n - 1][k - 1] + binomial[n - 1][k];
    // The a1-d1-d4 triangle: its six squares below the diagonal get T 0-5, and the diagonal
    // squares a1, b2, c3, d4 get 6-9.
    static const int order[10] = {B1, C1, D1, C2, D2, D3, A1, B2, C3, D4};
    std::memset(triangle, -1, sizeof triangle);
    for (int i = 0; i < 10; ++i) triangle[order[i]] = int8_t(i);
    int next = 0;
    // L numbers the 28 squares whose file exceeds their rank, in ascending square order.
    for (int sq = 0; sq < 64; ++sq) below[sq] = fileOf(sq) > rankOf(sq) ? int8_t(next++) : int8_t(-1);
    std::memset(kingPair, -1, sizeof kingPair);
    auto onDiag = [](int sq) { return fileOf(sq) == rankOf(sq); };
    auto aboveDiag = [](int sq) { return rankOf(sq) > fileOf(sq); };
    // King pairs are numbered in two passes, first the pairs not both on the diagonal and then
    // those both on it. Equal or adjacent squares, and a diagonal first king with the second above
    // the diagonal, keep -1.
    int number = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < 10; ++i) {
        int k0 = order[i];
        for (int k1 = 0; k1 < 64; ++k1) {
          int df = std::abs(fileOf(k0) - fileOf(k1)), dr = std::abs(rankOf(k0) - rankOf(k1));
          if (k1 == k0 || (df <= 1 && dr <= 1)) continue;
          if (onDiag(k0) && aboveDiag(k1)) continue;
          bool both = onDiag(k0) && onDiag(k1);
          if (both != (pass == 1)) continue;
          kingPair[i][k1] = int16_t(number++);
        }
      }
    for (int sq = 0; sq < 64; ++sq) {
      int r = rankOf(sq), f = fileOf(sq), ff = std::min(f, 7 - f);
      // Tw gives edge files high numbers and low ranks higher ones: a2 gets 36 + 10 + 1 = 47, h2
      // 46, d7 1, e7 0, so the 48 pawn squares take 0-47.
      pawnTwist[sq] = (r >= 1 && r <= 6) ? uint8_t(12 * (3 - ff) + 2 * (6 - r) + (f < 4 ? 1 : 0)) : 0;
    }
    for (int k = 1; k < 8; ++k) {
      for (int t = 0; t < 4; ++t) {
        uint64_t sum = 0;
        // PF(k, t) sums C(Tw, k-1) over the six pawn ranks of file t and is the radix of a leading
        // group on that file; Pidx(k, sq) sums only the ranks below sq and serves as the leader's
        // base digit.
        for (int r = 1; r <= 6; ++r) sum += binomial[pawnTwist[r * 8 + t]][k - 1];
        pawnFactor[k][t] = sum;
      }
      for (int sq = 0; sq < 64; ++sq) {
        uint64_t sum = 0;
        for (int r = 1; r < rankOf(sq); ++r) sum += binomial[pawnTwist[r * 8 + fileOf(sq)]][k - 1];
        pawnLead[k][sq] = sum;
      }
    }
  }
};

const IndexTables& tables() {
  static const IndexTables t;
  return t;
}

// Header fields are little-endian; the compressed stream is read big-endian, most significant bit
// first.
uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t readBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t readBig64(const uint8_t* p) { return uint64_t(readBig32(p)) << 32 | readBig32(p + 4); }

// ---------------------------------------------------------------------------
// The registry.

enum LeadKind { KingPair, ThreePieces, Pawns };

// One compressed sub-table (one leading-pawn file and side to move).
struct SubTable {
  // Index description.
  uint8_t pieces[8] = {};
  // Men in each group, in list order.
  int groupLength[8] = {};
  // Multiplier of each group's digit in the index.
  uint64_t weight[8] = {};
  int groups = 0;
  // order is the weight position of the leading group, and order2 that of a second pawn group (15
  // when there is none).
  int order = 0, order2 = 15;
  // One past the largest index: the product of all the radices.
  uint64_t size = 0;
  // Compressed storage.
  uint8_t flags = 0;
  // Header bit 0x80: every index gives constantValue and no data is read.
  bool constant = false;
  int constantValue = 0;
  // blockSize is log2 of the bytes in a block, and idxBits is log2 of the indices covered by one
  // index entry.
  int blockSize = 0, idxBits = 0, minLen = 0, maxLen = 0, symbolCount = 0;
  // blocks counts size-table entries and realBlocks the stored data blocks; decode rejects a block
  // at or past realBlocks.
  uint32_t realBlocks = 0, blocks = 0;
  uint64_t indexEntries = 0;
  const uint8_t* offsets = nullptr;  // u16 per code length
  const uint8_t* symbols = nullptr;  // 3 bytes per symbol
  const uint8_t* indexTable = nullptr;
  const uint8_t* sizeTable = nullptr;
  const uint8_t* data = nullptr;
  std::vector<uint64_t> base;      // by code length - minLen, left-aligned
  // Number of table values each symbol expands to.
  std::vector<uint32_t> symbolLength;
  // DTZ maps: win, loss, cursed win, blessed loss.
  const uint8_t* map[4] = {};
  // Entries in each map; wideMap entries are 16-bit.
  int mapCount[4] = {};
  bool wideMap = false;
};

struct TableFile {
  std::string fileName;  // empty: not on disk
  std::atomic<int> state{0};  // 0 not opened, 1 ready, 2 refused
  // Non-null once mapped; unmapped again when parsing fails.
  void* mapping = nullptr;
  size_t length = 0;
  std::vector<SubTable> sub;  // [t * sides + side]
  // 2 only when a WDL file stores both sides to move (header bit 0).
  int sides = 1;
};

struct Table {
  std::string name;     // "KRPvKR"
  int counts[2][7] = {};  // men by file colour and type
  int men = 0;
  // symmetric: the material reads the same with colours exchanged, as in KRvKR.
  bool pawns = false, symmetric = false;
  TableFile file[2];      // WDL, DTZ
};

struct Registry {
  std::vector<std::unique_ptr<Table>> tables;
  // Material key -> table, with whether the key is the file's colours exchanged.
  std::unordered_map<uint64_t, std::pair<Table*, bool>> byKey;
  // Guards registration and each first open of a file.
  std::mutex openLock;
};

Registry registry;

// Packs the counts into 4-bit fields, six types per colour. With exchange each colour fills the
// other's fields, so KRvK exchanged gives the key of KvKR.
uint64_t countsKey(const int counts[2][7], bool exchange) {
  uint64_t key = 0;
  for (int c = 0; c < 2; ++c)
    for (int t = 1; t <= 6; ++t) key |= uint64_t(counts[c][t] & 15) << (4 * ((c ^ int(exchange)) * 6 + t - 1));
  return key;
}

uint64_t boardKey(const SzBoard& b) {
  int counts[2][7] = {};
  for (int c = 0; c < 2; ++c)
    for (int t = 1; t <= 6; ++t) counts[c][t] = __builtin_popcountll(b.colour[c] & b.type[t]);
  return countsKey(counts, false);
}

// Each message goes to standard error and to the log.
void report(const std::string& text) {
  std::fprintf(stderr, "Syzygy: %s\n", text.c_str());
  PrintToLog("Syzygy: %s\n", text.c_str());
}

// Reads "KRPvKR" into men counts; false for other names or more than 7 men.
bool parseName(const std::string& name, int counts[2][7]) {
  // A letter's index in this string is its type code; the leading space keeps 0 unused.
  static const char letters[] = " PNBRQK";
  int side = -1, men = 0;
  for (char ch : name) {
    if (ch == 'v') {
      // One 'v' only, and never first: side must already be 0.
      if (side != 0) return false;
      side = 1;
      continue;
    }
    if (side == -1) side = 0;
    const char* at = std::strchr(letters + 1, ch);
    // !ch stops strchr from matching the string's terminating zero.
    if (!at || !ch) return false;
    counts[side][at - letters]++;
    ++men;
  }
  // Each side needs exactly one king, with 3 to 7 men in all.
  return side == 1 && counts[0][King] == 1 && counts[1][King] == 1 && men <= 7 && men >= 3;
}

// Runs under openLock in SzRegister; it unmaps every mapped file and frees all tables, so every
// Table pointer taken earlier dangles.
void unmapAll() {
  for (auto& t : registry.tables)
    for (auto& f : t->file)
      if (f.mapping) munmap(f.mapping, f.length);
  registry.tables.clear();
  registry.byKey.clear();
}

// ---------------------------------------------------------------------------
// Parsing a mapped file.

struct Reader {
  const uint8_t* start;
  size_t length;
  size_t at = 0;
  bool ok = true;
  // Sticky bounds check: once a request overruns, ok stays false and every later need fails, so
  // parseFile can test r.ok once at the end.
  bool need(size_t bytes) {
    if (!ok || at > length || length - at < bytes) ok = false;
    return ok;
  }
};

// Fills the group layout of a sub-table from its piece list; false when the
// list does not hold the table's men or the orders are out of range.
bool describeGroups(const Table& table, SubTable& s, int t) {
  const IndexTables& it = tables();
  const int n = table.men;
  int seen[2][7] = {};
  for (int i = 0; i < n; ++i) {
    int code = s.pieces[i], type = code & 7;
    // Codes above 15, and types outside pawn to king, are rejected.
    if (type < Pawn || type > King || (code & ~15)) return false;
    seen[(code >> 3) & 1][type]++;
  }
  // The list must hold exactly the table's counts by colour and type.
  if (std::memcmp(seen, table.counts, sizeof seen) != 0) return false;
  // Identical men must be consecutive.
  for (int i = 0; i < n; ++i)
    for (int j = i + 2; j < n; ++j)
      if (s.pieces[i] == s.pieces[j] && s.pieces[i + 1] != s.pieces[i]) return false;

  // radix[g] is the number of values group g's digit can take.
  uint64_t radix[8];
  int g = 0, used = 0;
  if (!table.pawns) {
    // unique counts the colour-type pairs held by a single man. When only the two kings are unique
    // they lead as a pair; otherwise three men lead.
    int unique = 0;
    for (int c = 0; c < 2; ++c)
      for (int ty = 1; ty <= 6; ++ty) unique += table.counts[c][ty] == 1;
    int lead = unique == 2 ? 2 : 3;
    for (int i = 0; i < lead; ++i)
      if (i > 0 && s.pieces[i] == s.pieces[i - 1]) return false;
    if (lead == 2 && ((s.pieces[0] & 7) != King || (s.pieces[1] & 7) != King)) return false;
    s.groupLength[g] = lead;
    // 31332 equals 6·63·62 + 4·28·62 + 4·7·28 + 4·7·6, the four segments of the three-man digit in
    // pawnlessIndex.
    radix[g++] = lead == 2 ? 462 : 31332;
    used = lead;
  } else {
    // With pawns, the first run of identical pawns leads, and its radix depends on the leading
    // file t.
    int k = 0;
    while (k < n && s.pieces[k] == s.pieces[0]) ++k;
    if ((s.pieces[0] & 7) != Pawn) return false;
    s.groupLength[g] = k;
    radix[g++] = it.pawnFactor[k][t];
    used = k;
    // A following run of pawns with another code forms a second group on the 48 pawn squares, less
    // the k leading ones.
    if (used < n && (s.pieces[used] & 7) == Pawn) {
      int m = 0;
      while (used + m < n && s.pieces[used + m] == s.pieces[used]) ++m;
      s.groupLength[g] = m;
      radix[g++] = it.binomial[48 - k][m];
      used += m;
    }
  }
  // Each remaining run is a non-pawn group choosing among the squares not yet used: two rooks
  // after three leading men give C(61, 2) = 1830.
  int free = 64 - used;
  while (used < n) {
    int len = 1;
    while (used + len < n && s.pieces[used + len] == s.pieces[used]) ++len;
    if ((s.pieces[used] & 7) == Pawn) return false;
    s.groupLength[g] = len;
    radix[g++] = it.binomial[free][len];
    free -= len;
    used += len;
  }
  s.groups = g;
  // Positions in the weight order: the leading group at `order`, a second
  // pawn group at `order2`, the rest in list order.
  const bool secondPawns = table.pawns && g > 1 && (s.pieces[s.groupLength[0]] & 7) == Pawn;
  // groupAt maps a weight position to a group.
  int groupAt[8];
  std::fill(groupAt, groupAt + 8, -1);
  if (s.order >= g) return false;
  groupAt[s.order] = 0;
  int first = 1;
  if (secondPawns) {
    if (s.order2 >= g || groupAt[s.order2] != -1) return false;
    groupAt[s.order2] = 1;
    first = 2;
  }
  // Groups without a fixed position fill the free positions in list order.
  for (int grp = first, posn = 0; grp < g; ++grp) {
    while (groupAt[posn] != -1) ++posn;
    groupAt[posn] = grp;
  }
  // Mixed radix: each group's weight is the product of the radices placed before it in weight
  // order.
  uint64_t w = 1;
  for (int posn = 0; posn < g; ++posn) {
    s.weight[groupAt[posn]] = w;
    // Refuses a total past about 2^50 before the multiplication could overflow.
    if (w > (uint64_t(1) << 50) / (radix[groupAt[posn]] + 1)) return false;
    w *= radix[groupAt[posn]];
  }
  s.size = w;
  return true;
}

bool readPairsHeader(Reader& r, SubTable& s, int kind) {
  if (!r.need(2)) return false;
  const uint8_t* h = r.start + r.at;
  s.flags = h[0];
  // A constant sub-table; for WDL its value sits in the second byte and must be 0-4.
  if (h[0] & 0x80) {
    s.constant = true;
    s.constantValue = kind == Wdl ? h[1] : 0;
    if (kind == Wdl && s.constantValue > 4) return false;
    r.at += 2;
    return true;
  }
  if (!r.need(12)) return false;
  s.blockSize = h[1];
  s.idxBits = h[2];
  // blocks is the extra count in h[3] plus realBlocks.
  s.blocks = uint32_t(h[3]) + read32(h + 4);
  s.realBlocks = read32(h + 4);
  s.maxLen = h[8];
  s.minLen = h[9];
  if (s.blockSize < 1 || s.blockSize > 30 || s.idxBits < 1 || s.idxBits > 40) return false;
  if (s.minLen < 1 || s.maxLen < s.minLen || s.maxLen > 32 || s.realBlocks == 0) return false;
  const int lengths = s.maxLen - s.minLen + 1;
  if (!r.need(12 + 2 * size_t(lengths))) return false;
  s.offsets = h + 10;
  // The symbol count follows the table of offsets per code length.
  s.symbolCount = read16(h + 10 + 2 * lengths);
  if (s.symbolCount < 1 || s.symbolCount > 4095) return false;
  size_t bytes = 12 + 2 * size_t(lengths) + 3 * size_t(s.symbolCount);
  // The header is padded to an even size.
  bytes += bytes & 1;
  if (!r.need(bytes)) return false;
  s.symbols = h + 12 + 2 * lengths;
  r.at += bytes;

  // Code thresholds, shortest codes numerically largest.
  std::vector<int64_t> base(size_t(lengths), 0);
  // Thresholds are built from the longest length down as base[l] = (base[l+1] + offset[l] -
  // offset[l+1]) / 2, with base[maxLen] at 0.
  for (int l = s.maxLen - 1; l >= s.minLen; --l) {
    int64_t next = base[size_t(l + 1 - s.minLen)];
    int64_t v = (next + int64_t(read16(s.offsets + 2 * (l - s.minLen))) -
                 int64_t(read16(s.offsets + 2 * (l + 1 - s.minLen)))) / 2;
    if (v < 0 || v > (int64_t(1) << l)) return false;
    base[size_t(l - s.minLen)] = v;
  }
  s.base.resize(size_t(lengths));
  // Left-aligned to 64 bits, so decode can compare its bit window directly.
  for (int l = s.minLen; l <= s.maxLen; ++l)
    s.base[size_t(l - s.minLen)] = l == 64 ? uint64_t(base[size_t(l - s.minLen)])
                                           : uint64_t(base[size_t(l - s.minLen)]) << (64 - l);

  // Values per symbol; the pairs must form a graph without cycles.
  const int count = s.symbolCount;
  // Iterative depth-first walk. A symbol is a leaf (b == 0xFFF, value a) or a pair of two other
  // symbols whose lengths add up, and meeting an open symbol again means a cycle.
  s.symbolLength.assign(size_t(count), 0);
  std::vector<uint8_t> mark(size_t(count), 0);  // 0 new, 1 open, 2 done
  std::vector<int> stack;
  for (int root = 0; root < count; ++root) {
    if (mark[size_t(root)] == 2) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      int sym = stack.back();
      const uint8_t* rec = s.symbols + 3 * sym;
      // Three bytes hold two 12-bit fields: a is the low 12 bits and b the high 12.
      int a = rec[0] | (rec[1] & 15) << 8, b = rec[1] >> 4 | rec[2] << 4;
      if (b == 0xFFF) {
        if (kind == Wdl && a > 4) return false;
        s.symbolLength[size_t(sym)] = 1;
        mark[size_t(sym)] = 2;
        stack.pop_back();
        continue;
      }
      if (a >= count || b >= count) return false;
      if (mark[size_t(sym)] == 0) {
        mark[size_t(sym)] = 1;
        for (int child : {a, b}) {
          if (mark[size_t(child)] == 1) return false;
          if (mark[size_t(child)] == 0) stack.push_back(child);
        }
        continue;
      }
      if (mark[size_t(a)] != 2 || mark[size_t(b)] != 2) return false;
      uint64_t len = uint64_t(s.symbolLength[size_t(a)]) + s.symbolLength[size_t(b)];
      // Each symbol expands to at most 65536 values.
      if (len > 65536) return false;
      s.symbolLength[size_t(sym)] = uint32_t(len);
      mark[size_t(sym)] = 2;
      stack.pop_back();
    }
  }
  return true;
}

// Checks the whole layout of a mapped file and fills the sub-tables; false
// (with the reason) when something does not add up.
bool parseFile(const Table& table, TableFile& f, int kind, std::string& why) {
  Reader r{static_cast<const uint8_t*>(f.mapping), f.length};
  // A valid file is 16 bytes longer than a multiple of 64, which the final layout check relies on.
  if (f.length < 64 || f.length % 64 != 16) {
    why = "incomplete file (size)";
    return false;
  }
  if (read32(r.start) != (kind == Wdl ? WdlMagic : DtzMagic)) {
    why = "not a Syzygy file of this kind (magic)";
    return false;
  }
  const uint8_t info = r.start[4];
  const bool split = kind == Wdl && (info & 1);
  // Header byte 4: bit 1 marks pawns, the high nibble gives the men, and bit 0 (WDL only) marks
  // both sides stored.
  if (((info & 2) != 0) != table.pawns || (info >> 4) != table.men) {
    why = "header does not match the file name";
    return false;
  }
  // A symmetric WDL file stores one side only, an asymmetric one both.
  if (kind == Wdl && split == table.symmetric) {
    why = "header does not match the file name (sides)";
    return false;
  }
  r.at = 5;
  const int subCount = table.pawns ? 4 : 1;
  f.sides = split ? 2 : 1;
  f.sub.assign(size_t(subCount * f.sides), SubTable{});
  // With pawns of both colours, each record carries a second order byte.
  const bool bothPawns = table.counts[0][Pawn] > 0 && table.counts[1][Pawn] > 0;
  why = "damaged header";
  for (int t = 0; t < subCount; ++t) {
    const size_t bytes = size_t(table.men) + (bothPawns ? 2 : 1);
    if (!r.need(bytes)) return false;
    const uint8_t* rec = r.start + r.at;
    for (int side = 0; side < f.sides; ++side) {
      SubTable& s = f.sub[size_t(t * f.sides + side)];
      // Low nibbles describe side 0, high nibbles side 1.
      const int shift = side ? 4 : 0;
      s.order = (rec[0] >> shift) & 15;
      s.order2 = bothPawns ? (rec[1] >> shift) & 15 : 15;
      for (int i = 0; i < table.men; ++i) s.pieces[i] = (rec[i + (bothPawns ? 2 : 1)] >> shift) & 15;
      if (!describeGroups(table, s, t)) {
        why = "damaged piece description";
        return false;
      }
    }
    r.at += bytes;
  }
  // Padded to an even offset.
  r.at += r.at & 1;
  for (auto& s : f.sub)
    if (!readPairsHeader(r, s, kind)) return false;
  if (kind == Dtz) {
    for (auto& s : f.sub) {
      // With flag 2, four maps follow (win, loss, cursed win, blessed loss), each a count followed
      // by its entries.
      if (s.constant || !(s.flags & 2)) continue;
      s.wideMap = (s.flags & 16) != 0;
      if (s.wideMap) r.at += r.at & 1;
      for (int m = 0; m < 4; ++m) {
        const size_t unit = s.wideMap ? 2 : 1;
        if (!r.need(unit)) return false;
        s.mapCount[m] = s.wideMap ? read16(r.start + r.at) : r.start[r.at];
        r.at += unit;
        if (!r.need(unit * size_t(s.mapCount[m]))) return false;
        s.map[m] = r.start + r.at;
        r.at += unit * size_t(s.mapCount[m]);
      }
    }
    r.at += r.at & 1;
  }
  for (auto& s : f.sub) {
    if (s.constant) continue;
    // One 6-byte entry per 2^idxBits indices, rounded up: size 1000 with idxBits 8 needs 4.
    s.indexEntries = (s.size + (uint64_t(1) << s.idxBits) - 1) >> s.idxBits;
    if (!r.need(6 * s.indexEntries)) return false;
    s.indexTable = r.start + r.at;
    r.at += 6 * s.indexEntries;
  }
  for (auto& s : f.sub) {
    if (s.constant) continue;
    if (!r.need(2 * size_t(s.blocks))) return false;
    s.sizeTable = r.start + r.at;
    r.at += 2 * size_t(s.blocks);
  }
  for (auto& s : f.sub) {
    if (s.constant) continue;
    // Each data area starts on a 64-byte boundary.
    r.at = (r.at + 63) & ~size_t(63);
    const uint64_t bytes = uint64_t(s.realBlocks) << s.blockSize;
    if (!r.need(bytes)) return false;
    s.data = r.start + r.at;
    r.at += bytes;
  }
  r.at = (r.at + 63) & ~size_t(63);
  // The layout must end exactly 16 bytes before the end of the file.
  if (!r.ok || r.at + 16 != f.length) {
    why = "layout does not match the file size";
    return false;
  }
  return true;
}

// Maps and checks the file on first use; true when it can be read.
bool ready(Table& table, int kind) {
  TableFile& f = table.file[kind];
  // An acquire load sees a published state without the lock; a zero state is read again under
  // openLock, so only one thread opens each file.
  int state = f.state.load(std::memory_order_acquire);
  if (state != 0) return state == 1;
  std::lock_guard<std::mutex> lock(registry.openLock);
  state = f.state.load(std::memory_order_relaxed);
  if (state != 0) return state == 1;
  std::string why;
  bool ok = false;
  int fd = f.fileName.empty() ? -1 : open(f.fileName.c_str(), O_RDONLY);
  if (fd < 0) {
    why = "cannot open";
  } else {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
      why = "cannot read";
    } else {
      f.length = size_t(st.st_size);
      void* m = mmap(nullptr, f.length, PROT_READ, MAP_SHARED, fd, 0);
      if (m == MAP_FAILED) {
        why = "cannot map";
      } else {
        f.mapping = m;
        ok = parseFile(table, f, kind, why);
      }
    }
    // The mapping stays valid after the descriptor is closed.
    close(fd);
  }
  if (!ok) {
    if (f.mapping) munmap(f.mapping, f.length);
    f.mapping = nullptr;
    f.sub.clear();
    report(f.fileName + ": " + why + "; the table is not used");
  }
  // The release store publishes the mapping and sub-tables to later acquire loads. A refused file
  // stays refused, so it is reported only once.
  f.state.store(ok ? 1 : 2, std::memory_order_release);
  return ok;
}

// ---------------------------------------------------------------------------
// Decoding one value.

// V[index] of the sub-table, -1 when the stored data does not decode.
int decode(const TableFile& f, const SubTable& s, uint64_t index) {
  if (s.constant) return s.constantValue;
  if (index >= s.size) return -1;
  const uint64_t m = index >> s.idxBits;
  if (m >= s.indexEntries) return -1;
  const uint8_t* entry = s.indexTable + 6 * m;
  uint64_t block = read32(entry);
  // The entry for index >> idxBits names a block and an offset. d is the index's distance from the
  // entry's midpoint plus that offset, and it is then walked across neighbouring blocks, each
  // holding its size-table value plus one values.
  int64_t d = int64_t(index & ((uint64_t(1) << s.idxBits) - 1)) - (int64_t(1) << (s.idxBits - 1)) + read16(entry + 4);
  if (block >= s.blocks) return -1;
  while (d < 0) {
    if (block == 0) return -1;
    --block;
    d += int64_t(read16(s.sizeTable + 2 * block)) + 1;
  }
  while (d > int64_t(read16(s.sizeTable + 2 * block))) {
    d -= int64_t(read16(s.sizeTable + 2 * block)) + 1;
    if (++block >= s.blocks) return -1;
  }
  if (block >= s.realBlocks) return -1;
  const uint8_t* end = static_cast<const uint8_t*>(f.mapping) + f.length;
  // Blocks are 2^blockSize bytes.
  const uint8_t* p = s.data + (block << s.blockSize);
  if (end - p < 8) return -1;
  // A 64-bit window on the bit stream; codes are read from its top.
  uint64_t code = readBig64(p);
  p += 8;
  int consumed = 0;
  int sym;
  for (;;) {
    int l = s.minLen;
    while (l < s.maxLen && code < s.base[size_t(l - s.minLen)]) ++l;
    const uint64_t rel = (code - s.base[size_t(l - s.minLen)]) >> (64 - l);
    // The symbol number is that length's offset plus the code's rank within the length.
    const uint64_t number = read16(s.offsets + 2 * (l - s.minLen)) + rel;
    if (number >= uint64_t(s.symbolCount)) return -1;
    sym = int(number);
    const int64_t len = s.symbolLength[size_t(sym)];
    // Whole symbols are skipped until one covers position d.
    if (d < len) break;
    d -= len;
    code <<= l;
    consumed += l;
    // Once 32 bits are used, 32 more are loaded just below the bits still unread.
    if (consumed >= 32) {
      if (end - p < 4) return -1;
      consumed -= 32;
      code |= uint64_t(readBig32(p)) << consumed;
      p += 4;
    }
  }
  // Descends the pair tree; the left half covers the first symbolLength[a] values.
  for (;;) {
    const uint8_t* rec = s.symbols + 3 * sym;
    int a = rec[0] | (rec[1] & 15) << 8, b = rec[1] >> 4 | rec[2] << 4;
    if (b == 0xFFF) return a;
    if (d < int64_t(s.symbolLength[size_t(a)])) {
      sym = a;
    } else {
      d -= s.symbolLength[size_t(a)];
      sym = b;
    }
  }
}

// ---------------------------------------------------------------------------
// Position to index.

// Insertion sort for the few squares of a group.
template <typename Less>
void sortSquares(int* first, int* last, Less less) {
  for (int* i = first + 1; i < last; ++i)
    for (int* j = i; j > first && less(*j, *(j - 1)); --j) std::swap(*j, *(j - 1));
}

// Swaps the file and rank bits: b1 (1) becomes a2 (8).
inline int flipDiagonal(int sq) { return ((sq >> 3) | (sq << 3)) & 63; }

struct Placement {
  const Table* table = nullptr;
  const TableFile* file = nullptr;
  bool exchange = false;  // the position's colours are the file's exchanged
  int side = 0;           // file side to move (0 file-white)
};

// Finds the table and orientation of the position; false when none is
// registered or the file cannot be read.
bool locate(const SzBoard& b, int kind, Placement& where) {
  auto found = registry.byKey.find(boardKey(b));
  if (found == registry.byKey.end()) return false;
  Table& table = *found->second.first;
  if (!ready(table, kind)) return false;
  where.table = &table;
  where.file = &table.file[kind];
  // A symmetric table stores one side, so colours are exchanged when black moves, and the mover
  // always plays the file's first colour.
  if (table.symmetric) {
    where.exchange = b.sideToMove == Black;
    where.side = 0;
  } else {
    where.exchange = found->second.second;
    where.side = (b.sideToMove == White) == where.exchange ? 1 : 0;
  }
  return true;
}

// Squares of the men of file code `code` (colour in bit 3) in ascending order.
inline Bitboard menOf(const SzBoard& b, const Placement& w, int code) {
  // The colour bit of the file code is exchanged back to the board's colour.
  Bitboard set = b.colour[((code >> 3) & 1) ^ int(w.exchange)] & b.type[code & 7];
  if (w.exchange && w.table->pawns) set = __builtin_bswap64(set);  // every square mirrored vertically
  return set;
}

// Writes the squares of the sub-table's men in list order; false when the
// counts differ.
bool fillSquares(const SzBoard& b, const Placement& w, const SubTable& s, int* sq) {
  const int n = w.table->men;
  for (int i = 0; i < n;) {
    Bitboard set = menOf(b, w, s.pieces[i]);
    int len = 0;
    while (i + len < n && s.pieces[i + len] == s.pieces[i]) ++len;
    // The board's men of this code must match the run length exactly.
    if (__builtin_popcountll(set) != len) return false;
    for (int j = 0; j < len; ++j) sq[i + j] = int(popFirst(set));
    i += len;
  }
  return true;
}

// The digits of the groups after the leading one(s), weighted, from slot `from`.
uint64_t restDigits(const SubTable& s, const int* sq, int from, int firstGroup) {
  const IndexTables& it = tables();
  uint64_t index = 0;
  for (int g = firstGroup, slot = from; g < s.groups; ++g) {
    const int len = s.groupLength[g];
    int q[8];
    for (int j = 0; j < len; ++j) q[j] = sq[slot + j];
    sortSquares(q, q + len, [](int x, int y) { return x < y; });
    // Each square is reduced by the earlier men below it, and the sorted squares x0 < x1 < … give
    // C(x0, 1) + C(x1, 2) + …
    uint64_t digit = 0;
    for (int j = 0; j < len; ++j) {
      int x = q[j];
      for (int k = 0; k < slot; ++k) x -= sq[k] < q[j];
      digit += it.binomial[x][j + 1];
    }
    index += digit * s.weight[g];
    slot += len;
  }
  return index;
}

uint64_t pawnlessIndex(const SubTable& s, int* sq, int n) {
  const IndexTables& it = tables();
  const int lead = s.groupLength[0];
  // Mirrors so the first man sits on files a-d (bit 4) and ranks 1-4 (bit 32).
  if (sq[0] & 4)
    for (int i = 0; i < n; ++i) sq[i] ^= 7;
  if (sq[0] & 32)
    for (int i = 0; i < n; ++i) sq[i] ^= 56;
  // The first man off the diagonal decides a diagonal flip, made only when it belongs to the
  // leading group and stands above the diagonal.
  for (int i = 0; i < n; ++i) {
    int f = fileOf(sq[i]), r = rankOf(sq[i]);
    if (f == r) continue;
    if (r > f && i < lead)
      for (int j = 0; j < n; ++j) sq[j] = flipDiagonal(sq[j]);
    break;
  }
  auto onDiag = [](int q) { return fileOf(q) == rankOf(q); };
  uint64_t digit;
  if (lead == 2) {
    // King pair: the first king's triangle number, then the second king's square.
    digit = uint64_t(it.kingPair[it.triangle[sq[0]]][sq[1]]);
  } else {
    const int p0 = sq[0], p1 = sq[1], p2 = sq[2];
    const int s1 = p1 > p0, s2 = (p2 > p0) + (p2 > p1);
    // Four segments: first man off the diagonal, then the second off it, then the third off it,
    // then all three on it.
    if (!onDiag(p0))
      digit = uint64_t(it.triangle[p0]) * 63 * 62 + uint64_t(p1 - s1) * 62 + uint64_t(p2 - s2);
    else if (!onDiag(p1))
      digit = 6 * 63 * 62 + uint64_t(rankOf(p0)) * 28 * 62 + uint64_t(it.below[p1]) * 62 + uint64_t(p2 - s2);
    else if (!onDiag(p2))
      digit = 6 * 63 * 62 + 4 * 28 * 62 + uint64_t(rankOf(p0)) * 7 * 28 + uint64_t(rankOf(p1) - s1) * 28 +
              uint64_t(it.below[p2]);
    else
      digit = 6 * 63 * 62 + 4 * 28 * 62 + 4 * 7 * 28 + uint64_t(rankOf(p0)) * 7 * 6 +
              uint64_t(rankOf(p1) - s1) * 6 + uint64_t(rankOf(p2) - s2);
  }
  return digit * s.weight[0] + restDigits(s, sq, lead, 1);
}

// The sub-table and index of a position; false when it cannot be placed.
bool placeAndIndex(const SzBoard& b, const Placement& w, const SubTable*& sub, uint64_t& index) {
  const Table& table = *w.table;
  const TableFile& f = *w.file;
  const int n = table.men;
  int sq[8];
  if (!table.pawns) {
    sub = &f.sub[size_t(f.sides == 2 ? w.side : 0)];
    if (!fillSquares(b, w, *sub, sq)) return false;
    index = pawnlessIndex(*sub, sq, n);
    return index < sub->size;
  }
  const IndexTables& it = tables();
  // The leading pawn: nearest the edge, then lowest; on a tie the a-d file.
  const int leadCode = f.sub[0].pieces[0];
  Bitboard pawns = menOf(b, w, leadCode);
  if (!pawns) return false;
  int leader = -1, best = 99;
  for (Bitboard set = pawns; set;) {
    int q = int(popFirst(set));
    int ff = std::min(fileOf(q), 7 - fileOf(q));
    // key is 6 × edge distance + rank - 1: b5 gives 6 + 3 = 9 and a7 gives 5, so the a-pawn leads.
    // A tie keeps the lowest square, since squares come in ascending order and only a smaller key
    // replaces the leader.
    int key = 6 * ff + rankOf(q) - 1;
    if (key < best) best = key, leader = q;
  }
  // t is the leader's file folded to 0-3 and selects the sub-table.
  const int t = std::min(fileOf(leader), 7 - fileOf(leader));
  sub = &f.sub[size_t(t * f.sides + (f.sides == 2 ? w.side : 0))];
  const SubTable& s = *sub;
  if (!fillSquares(b, w, s, sq)) return false;
  const int k = s.groupLength[0];
  for (int i = 0; i < k; ++i)
    if (sq[i] == leader) std::swap(sq[0], sq[i]);
  // Mirrors files so the leader lies on a-d.
  if (sq[0] & 4)
    for (int i = 0; i < n; ++i) sq[i] ^= 7;
  for (int i = 0; i < n; ++i)
    if (sq[i] < 0 || sq[i] > 63) return false;
  // Leading group: the others by descending twisted number.
  sortSquares(sq + 1, sq + k, [&](int x, int y) { return it.pawnTwist[x] > it.pawnTwist[y]; });
  for (int i = 0; i < k; ++i)
    if (rankOf(sq[i]) < 1 || rankOf(sq[i]) > 6) return false;
  // Pidx gives the leader's base digit; the other leading pawns add C(Tw, k-i) in descending Tw
  // order.
  uint64_t digit = it.pawnLead[k][sq[0]];
  for (int i = 1; i < k; ++i) digit += it.binomial[it.pawnTwist[sq[i]]][k - i];
  index = digit * s.weight[0];
  int slot = k, group = 1;
  if (s.groups > 1 && (s.pieces[k] & 7) == Pawn) {
    const int m = s.groupLength[1];
    sortSquares(sq + k, sq + k + m, [](int x, int y) { return x < y; });
    uint64_t d2 = 0;
    for (int j = 0; j < m; ++j) {
      const int q = sq[k + j];
      if (rankOf(q) < 1 || rankOf(q) > 6) return false;
      // Second pawn group: squares are counted from a2 (q - 8), less the leading pawns below.
      int x = q - 8;
      for (int i = 0; i < k; ++i) x -= sq[i] < q;
      d2 += it.binomial[x][j + 1];
    }
    index += d2 * s.weight[1];
    slot += m;
    group = 2;
  }
  index += restDigits(s, sq, slot, group);
  return index < s.size;
}

}  // namespace

int SzRegister(const std::string& pathList, int& fileCount) {
  // The lock is held through the whole rebuild, so no first open runs on tables being freed.
  std::lock_guard<std::mutex> lock(registry.openLock);
  unmapAll();
  fileCount = 0;
  int maxMen = 0;
  if (pathList.empty() || pathList == "<empty>") return 0;
  size_t begin = 0;
  // After the last entry begin passes the size, which ends the loop even after a trailing ':'.
  while (begin <= pathList.size()) {
    size_t end = pathList.find(':', begin);
    if (end == std::string::npos) end = pathList.size();
    const std::string dir = pathList.substr(begin, end - begin);
    begin = end + 1;
    if (dir.empty()) continue;
    DIR* d = opendir(dir.c_str());
    if (!d) {
      report("cannot read the folder " + dir);
      continue;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    // Sorting fixes the registration order within a folder.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name.size() < 6) continue;
      const std::string ext = name.substr(name.size() - 5);
      const int kind = ext == ".rtbw" ? Wdl : ext == ".rtbz" ? Dtz : -1;
      if (kind < 0) continue;
      const std::string material = name.substr(0, name.size() - 5);
      int counts[2][7] = {};
      if (!parseName(material, counts)) continue;
      const uint64_t key = countsKey(counts, false);
      auto found = registry.byKey.find(key);
      Table* table;
      if (found != registry.byKey.end()) {
        table = found->second.first;
        if (found->second.second) continue;  // the other orientation's name is already registered
      } else {
        auto fresh = std::make_unique<Table>();
        table = fresh.get();
        table->name = material;
        std::memcpy(table->counts, counts, sizeof counts);
        table->men = 0;
        for (int c = 0; c < 2; ++c)
          for (int ty = 1; ty <= 6; ++ty) table->men += counts[c][ty];
        table->pawns = counts[0][Pawn] + counts[1][Pawn] > 0;
        table->symmetric = countsKey(counts, true) == key;
        registry.tables.push_back(std::move(fresh));
        registry.byKey[key] = {table, false};
        // The exchanged key points at the same table flagged true, so a board with either colour
        // assignment finds it.
        if (!table->symmetric) registry.byKey[countsKey(counts, true)] = {table, true};
      }
      TableFile& f = table->file[kind];
      if (!f.fileName.empty()) continue;  // an earlier folder has it
      f.fileName = dir + "/" + name;
      ++fileCount;
      // maxMen counts WDL files only.
      if (kind == Wdl) maxMen = std::max(maxMen, table->men);
    }
  }
  return maxMen;
}

// Checks registration only: a listed WDL file can still be refused when it is opened.
bool SzCovered(const SzBoard& b) {
  auto found = registry.byKey.find(boardKey(b));
  return found != registry.byKey.end() && !found->second.first->file[Wdl].fileName.empty();
}

bool SzRawWdl(const SzBoard& b, int& value) {
  Placement w;
  if (!locate(b, Wdl, w)) return false;
  const SubTable* s;
  uint64_t index;
  if (!placeAndIndex(b, w, s, index)) return false;
  const int v = decode(*w.file, *s, index);
  if (v < 0 || v > 4) return false;
  // Stored values 0-4 become -2 to 2.
  value = v - 2;
  return true;
}

bool SzRawDtz(const SzBoard& b, int wdl, int& value, bool& sideMatches) {
  Placement w;
  if (!locate(b, Dtz, w)) return false;
  const SubTable* s;
  uint64_t index;
  // The flags that tell the side are per leading-pawn file: place first.
  if (!placeAndIndex(b, w, s, index)) return false;
  const bool symmetric = w.table->symmetric;
  // Symmetric tables always match. Otherwise flag bit 0 names the stored side, and for a constant
  // sub-table that bit alone decides.
  sideMatches = symmetric || (s->flags & 1) == w.side || s->constant;
  if (s->constant && !symmetric) sideMatches = (s->flags & 1) == w.side;
  if (!sideMatches) return true;
  int v = decode(*w.file, *s, index);
  if (v < 0) return false;
  if (!s->constant && (s->flags & 2)) {
    // Map order is win, loss, cursed win, blessed loss.
    const int cls = wdl == 2 ? 0 : wdl == -2 ? 1 : wdl == 1 ? 2 : 3;
    if (v >= s->mapCount[cls]) return false;
    v = s->wideMap ? read16(s->map[cls] + 2 * v) : s->map[cls][v];
  }
  // Flags 4 and 8 mark wins or losses stored in plies; other values are moves and are doubled.
  const bool plies = (wdl == 2 && (s->flags & 4)) || (wdl == -2 && (s->flags & 8));
  if (!plies) v *= 2;
  // A win stored as 7 moves gives 1 + 14 = 15; a cursed win stored as 3 gives 101 + 6 = 107.
  const int magnitude = (wdl == 2 || wdl == -2) ? 1 + v : 101 + v;
  value = wdl > 0 ? magnitude : -magnitude;
  return true;
}

}  // namespace tarrock
