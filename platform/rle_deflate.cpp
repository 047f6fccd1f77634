#include "platform/rle_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr int LITERALS = 256, LENGTH_CODES = 29, L_CODES = LITERALS + 1 + LENGTH_CODES;
constexpr int D_CODES = 30, BL_CODES = 19, HEAP_SIZE = 2 * L_CODES + 1;
constexpr int MAX_BITS = 15, MAX_BL_BITS = 7, END_BLOCK = 256;
constexpr int REP_3_6 = 16, REPZ_3_10 = 17, REPZ_11_138 = 18;
constexpr std::size_t MIN_MATCH = 3, MAX_MATCH = 258;
// Memory level 8: a symbol buffer of 1 << 14 entries, flushed one short of full.
constexpr std::size_t BLOCK_SYMBOLS = (std::size_t{1} << 14) - 1;

constexpr int EXTRA_LBITS[LENGTH_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int EXTRA_DBITS[D_CODES] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int EXTRA_BLBITS[BL_CODES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr std::uint8_t BL_ORDER[BL_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

// A run's length less three, to its length code and the first length of that code.
struct LengthCodes {
  std::uint8_t code[256];
  int base[LENGTH_CODES];
};
constexpr LengthCodes LENGTHS = [] {
  LengthCodes t{};
  int length = 0, code = 0;
  for (; code < LENGTH_CODES - 1; ++code) {
    t.base[code] = length;
    for (int n = 0; n < (1 << EXTRA_LBITS[code]); ++n)
      t.code[length++] = static_cast<std::uint8_t>(code);
  }
  t.code[255] = static_cast<std::uint8_t>(code);  // 258 is code 285, not 284 with extra bits
  return t;
}();

unsigned reverse_bits(unsigned code, int length) {
  unsigned r = 0;
  do {
    r |= code & 1;
    code >>= 1;
    r <<= 1;
  } while (--length > 0);
  return r >> 1;
}

// Canonical codes from the lengths, bit-reversed for sending lowest bit first.
void make_codes(const std::uint16_t* len, std::uint16_t* code, int max_code,
                const std::uint16_t* bl_count) {
  std::uint16_t next[MAX_BITS + 1];
  unsigned c = 0;
  for (int bits = 1; bits <= MAX_BITS; ++bits) {
    c = (c + bl_count[bits - 1]) << 1;
    next[bits] = static_cast<std::uint16_t>(c);
  }
  for (int n = 0; n <= max_code; ++n) {
    if (len[n] != 0) code[n] = static_cast<std::uint16_t>(reverse_bits(next[len[n]]++, len[n]));
  }
}

struct FixedTrees {
  std::uint16_t llen[L_CODES + 2], lcode[L_CODES + 2], dlen[D_CODES], dcode[D_CODES];
};
const FixedTrees& fixed_trees() {
  static const FixedTrees t = [] {
    FixedTrees f{};
    std::uint16_t count[MAX_BITS + 1]{};
    for (int n = 0; n < L_CODES + 2; ++n) {
      f.llen[n] = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
      ++count[f.llen[n]];
    }
    make_codes(f.llen, f.lcode, L_CODES + 1, count);
    for (int n = 0; n < D_CODES; ++n) {
      f.dlen[n] = 5;
      f.dcode[n] = static_cast<std::uint16_t>(reverse_bits(static_cast<unsigned>(n), 5));
    }
    return f;
  }();
  return t;
}

// Bits lowest first into bytes, written through a pointer into room made ahead (a
// vector's resize for every four bytes cost a fifth of the coding).
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), used_(out.size()) {}
  void put(std::uint64_t value, int length) {  // length <= 32, value below 1 << length
    acc_ |= value << bits_;
    bits_ += length;
    if (bits_ >= 32) {
      if (out_.size() < used_ + 4) grow();
      const auto word = static_cast<std::uint32_t>(acc_);
      std::uint8_t* const at = out_.data() + used_;
      at[0] = static_cast<std::uint8_t>(word);
      at[1] = static_cast<std::uint8_t>(word >> 8);
      at[2] = static_cast<std::uint8_t>(word >> 16);
      at[3] = static_cast<std::uint8_t>(word >> 24);
      used_ += 4;
      acc_ >>= 32;
      bits_ -= 32;
    }
  }
  // A page more at a time: the room is zeroed as it is made, and the stream of a screen
  // is a fraction of the room reserved for it.
  void grow() { out_.resize(std::max(used_ + 4, out_.size() + 4096)); }
  // Out to a whole byte; the vector then holds exactly the bytes written.
  void align() {
    out_.resize(used_);
    while (bits_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      bits_ = std::max(0, bits_ - 8);
    }
    acc_ = 0;
    used_ = out_.size();
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t used_;
  std::uint64_t acc_ = 0;
  int bits_ = 0;
};

// One Huffman tree as the compressor builds it: leaves, then inner nodes from `elems` on.
struct Tree {
  std::uint32_t freq[HEAP_SIZE]{};
  std::uint16_t len[HEAP_SIZE]{}, dad[HEAP_SIZE]{}, code[HEAP_SIZE]{};
  int max_code = -1;
};

struct TreeKind {
  const std::uint16_t* fixed_len;  // the fixed code's lengths, or null
  const int* extra;
  int extra_base, elems, max_length;
};

// The trees of one block and the sizes they give, in the compressor's own order of work,
// ties and all, so that every length comes out as it does there.
class BlockCoder {
 public:
  BlockCoder() {
    const FixedTrees& f = fixed_trees();
    lkind_ = {f.llen, EXTRA_LBITS, LITERALS + 1, L_CODES, MAX_BITS};
    dkind_ = {f.dlen, EXTRA_DBITS, 0, D_CODES, MAX_BITS};
    blkind_ = {nullptr, EXTRA_BLBITS, 0, BL_CODES, MAX_BL_BITS};
  }

  // Counts the block's symbols: a byte below 256, a run of 3..258 as 256 + length - 3.
  void count(const std::uint16_t* symbols, std::size_t n) {
    std::fill(std::begin(l_.freq), std::end(l_.freq), 0u);
    std::fill(std::begin(d_.freq), std::end(d_.freq), 0u);
    std::fill(std::begin(bl_.freq), std::end(bl_.freq), 0u);
    l_.freq[END_BLOCK] = 1;
    opt_len_ = static_len_ = 0;
    // Four tallies taken in turn, so that a symbol repeated (runs of the background) does
    // not wait on its own count's last increment.
    std::uint32_t tally[4][512]{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++tally[0][symbols[i]];
      ++tally[1][symbols[i + 1]];
      ++tally[2][symbols[i + 2]];
      ++tally[3][symbols[i + 3]];
    }
    for (; i < n; ++i) ++tally[0][symbols[i]];
    for (unsigned s = 0; s < 512; ++s) {
      const std::uint32_t c = tally[0][s] + tally[1][s] + tally[2][s] + tally[3][s];
      if (s < 256) {
        l_.freq[s] += c;
      } else {
        l_.freq[LENGTHS.code[s - 256] + LITERALS + 1] += c;
        d_.freq[0] += c;  // every run repeats the byte before: distance 1
      }
    }
  }

  // Builds the trees; false when the compressor would keep the block's bytes raw.
  bool plan(std::size_t stored_len) {
    build(l_, lkind_);
    build(d_, dkind_);
    scan(l_, l_.max_code);
    scan(d_, d_.max_code);
    build(bl_, blkind_);
    for (max_blindex_ = BL_CODES - 1; max_blindex_ >= 3; --max_blindex_) {
      if (bl_.len[BL_ORDER[max_blindex_]] != 0) break;
    }
    opt_len_ += 3 * (static_cast<unsigned long>(max_blindex_) + 1) + 5 + 5 + 4;
    unsigned long opt_lenb = (opt_len_ + 3 + 7) >> 3;
    const unsigned long static_lenb = (static_len_ + 3 + 7) >> 3;
    if (static_lenb <= opt_lenb) opt_lenb = static_lenb;
    fixed_ = static_lenb == opt_lenb;
    return stored_len + 4 > opt_lenb;
  }

  void write(BitWriter& out, const std::uint16_t* symbols, std::size_t n, bool last) {
    const FixedTrees& f = fixed_trees();
    const std::uint16_t *llen = l_.len, *lcode = l_.code, *dlen = d_.len, *dcode = d_.code;
    if (fixed_) {
      out.put(2 + (last ? 1 : 0), 3);
      llen = f.llen;
      lcode = f.lcode;
      dlen = f.dlen;
      dcode = f.dcode;
    } else {
      out.put(4 + (last ? 1 : 0), 3);
      const int lcodes = l_.max_code + 1, dcodes = d_.max_code + 1, blcodes = max_blindex_ + 1;
      out.put(static_cast<unsigned>(lcodes - 257), 5);
      out.put(static_cast<unsigned>(dcodes - 1), 5);
      out.put(static_cast<unsigned>(blcodes - 4), 4);
      for (int rank = 0; rank < blcodes; ++rank) out.put(bl_.len[BL_ORDER[rank]], 3);
      send(out, l_, lcodes - 1);
      send(out, d_, dcodes - 1);
    }
    // Each symbol's bits, made once: a run is its length code, extra bits and distance 1
    // (at most 15 + 5 + 5 bits: the distance code is fixed, or one of two of one bit).
    // Codes the block does not use have no length (or the scan's guard): left empty.
    const auto used = [](std::uint16_t length) { return length >= 1 && length <= MAX_BITS; };
    std::uint32_t bits[512]{};
    std::uint8_t lengths[512]{};
    for (unsigned s = 0; s < 256; ++s) {
      if (!used(llen[s])) continue;
      bits[s] = lcode[s];
      lengths[s] = static_cast<std::uint8_t>(llen[s]);
    }
    for (unsigned lc = 0; lc < 256; ++lc) {
      const int c = LENGTHS.code[lc];
      const int extra = EXTRA_LBITS[c];
      if (!used(llen[c + LITERALS + 1]) || !used(dlen[0])) continue;
      std::uint32_t v = lcode[c + LITERALS + 1];
      int length = llen[c + LITERALS + 1];
      if (extra != 0) {
        v |= (lc - static_cast<unsigned>(LENGTHS.base[c])) << length;
        length += extra;
      }
      v |= static_cast<std::uint32_t>(dcode[0]) << length;
      length += dlen[0];
      bits[256 + lc] = v;
      lengths[256 + lc] = static_cast<std::uint8_t>(length);
    }
    for (std::size_t i = 0; i < n; ++i) out.put(bits[symbols[i]], lengths[symbols[i]]);
    out.put(lcode[END_BLOCK], llen[END_BLOCK]);
  }

 private:
  bool smaller(const Tree& t, int n, int m) const {
    return t.freq[n] < t.freq[m] || (t.freq[n] == t.freq[m] && depth_[n] <= depth_[m]);
  }

  void down_heap(const Tree& t, int k) {
    const int v = heap_[k];
    int j = k << 1;
    while (j <= heap_len_) {
      if (j < heap_len_ && smaller(t, heap_[j + 1], heap_[j])) ++j;
      if (smaller(t, v, heap_[j])) break;
      heap_[k] = heap_[j];
      k = j;
      j <<= 1;
    }
    heap_[k] = v;
  }

  void build(Tree& t, const TreeKind& kind) {
    heap_len_ = 0;
    heap_max_ = HEAP_SIZE;
    int max_code = -1;
    for (int n = 0; n < kind.elems; ++n) {
      if (t.freq[n] != 0) {
        heap_[++heap_len_] = max_code = n;
        depth_[n] = 0;
      } else {
        t.len[n] = 0;
      }
    }
    // At least two codes, so that even a single one takes a bit.
    while (heap_len_ < 2) {
      const int node = heap_[++heap_len_] = max_code < 2 ? ++max_code : 0;
      t.freq[node] = 1;
      depth_[node] = 0;
      --opt_len_;
      if (kind.fixed_len) static_len_ -= kind.fixed_len[node];
    }
    t.max_code = max_code;
    for (int n = heap_len_ / 2; n >= 1; --n) down_heap(t, n);
    int node = kind.elems;
    do {
      const int n = heap_[1];
      heap_[1] = heap_[heap_len_--];
      down_heap(t, 1);
      const int m = heap_[1];
      heap_[--heap_max_] = n;
      heap_[--heap_max_] = m;
      t.freq[node] = t.freq[n] + t.freq[m];
      depth_[node] = static_cast<std::uint8_t>(std::max(depth_[n], depth_[m]) + 1);
      t.dad[n] = t.dad[m] = static_cast<std::uint16_t>(node);
      heap_[1] = node++;
      down_heap(t, 1);
    } while (heap_len_ >= 2);
    heap_[--heap_max_] = heap_[1];
    lengths(t, kind);
    make_codes(t.len, t.code, max_code, bl_count_);
  }

  // Lengths from the tree, cut to the longest allowed the compressor's way.
  void lengths(Tree& t, const TreeKind& kind) {
    std::fill(std::begin(bl_count_), std::end(bl_count_), std::uint16_t{0});
    t.len[heap_[heap_max_]] = 0;
    int overflow = 0, h = heap_max_ + 1;
    for (; h < HEAP_SIZE; ++h) {
      const int n = heap_[h];
      int bits = t.len[t.dad[n]] + 1;
      if (bits > kind.max_length) {
        bits = kind.max_length;
        ++overflow;
      }
      t.len[n] = static_cast<std::uint16_t>(bits);
      if (n > t.max_code) continue;
      ++bl_count_[bits];
      const int xbits = n >= kind.extra_base ? kind.extra[n - kind.extra_base] : 0;
      const unsigned long f = t.freq[n];
      opt_len_ += f * static_cast<unsigned>(bits + xbits);
      if (kind.fixed_len) static_len_ += f * static_cast<unsigned>(kind.fixed_len[n] + xbits);
    }
    if (overflow == 0) return;
    do {
      int bits = kind.max_length - 1;
      while (bl_count_[bits] == 0) --bits;
      --bl_count_[bits];
      bl_count_[bits + 1] += 2;
      --bl_count_[kind.max_length];
      overflow -= 2;
    } while (overflow > 0);
    for (int bits = kind.max_length; bits != 0; --bits) {
      int n = bl_count_[bits];
      while (n != 0) {
        const int m = heap_[--h];
        if (m > t.max_code) continue;
        if (t.len[m] != bits) {
          opt_len_ += (static_cast<unsigned long>(bits) - t.len[m]) * t.freq[m];
          t.len[m] = static_cast<std::uint16_t>(bits);
        }
        --n;
      }
    }
  }

  // The run-length form of a tree's lengths: counted (scan) or sent (send), one walk.
  template <typename Emit>
  static void walk(Tree& t, int max_code, Emit&& emit) {
    int prevlen = -1, nextlen = t.len[0], count = 0, max_count = 7, min_count = 4;
    if (nextlen == 0) max_count = 138, min_count = 3;
    for (int n = 0; n <= max_code; ++n) {
      const int curlen = nextlen;
      nextlen = t.len[n + 1];
      if (++count < max_count && curlen == nextlen) continue;
      emit(curlen, count, prevlen, min_count);
      count = 0;
      prevlen = curlen;
      if (nextlen == 0) {
        max_count = 138, min_count = 3;
      } else if (curlen == nextlen) {
        max_count = 6, min_count = 3;
      } else {
        max_count = 7, min_count = 4;
      }
    }
  }

  void scan(Tree& t, int max_code) {
    t.len[max_code + 1] = 0xFFFF;  // guard
    walk(t, max_code, [&](int curlen, int count, int prevlen, int min_count) {
      if (count < min_count) {
        bl_.freq[curlen] += static_cast<std::uint32_t>(count);
      } else if (curlen != 0) {
        if (curlen != prevlen) ++bl_.freq[curlen];
        ++bl_.freq[REP_3_6];
      } else if (count <= 10) {
        ++bl_.freq[REPZ_3_10];
      } else {
        ++bl_.freq[REPZ_11_138];
      }
    });
  }

  void send(BitWriter& out, Tree& t, int max_code) {
    const auto code = [&](int c) { out.put(bl_.code[c], bl_.len[c]); };
    walk(t, max_code, [&](int curlen, int count, int prevlen, int min_count) {
      if (count < min_count) {
        do code(curlen);
        while (--count != 0);
      } else if (curlen != 0) {
        if (curlen != prevlen) {
          code(curlen);
          --count;
        }
        code(REP_3_6);
        out.put(static_cast<unsigned>(count - 3), 2);
      } else if (count <= 10) {
        code(REPZ_3_10);
        out.put(static_cast<unsigned>(count - 3), 3);
      } else {
        code(REPZ_11_138);
        out.put(static_cast<unsigned>(count - 11), 7);
      }
    });
  }

  Tree l_, d_, bl_;
  TreeKind lkind_, dkind_, blkind_;
  int heap_[HEAP_SIZE];
  int heap_len_ = 0, heap_max_ = 0, max_blindex_ = 0;
  std::uint8_t depth_[HEAP_SIZE];
  std::uint16_t bl_count_[MAX_BITS + 1];
  unsigned long opt_len_ = 0, static_len_ = 0;
  bool fixed_ = false;
};

// How many bytes from `at` (at most `limit`) equal `b`.
std::size_t run_of(const std::uint8_t* at, std::uint8_t b, std::size_t limit) {
  const std::uint64_t pattern = 0x0101010101010101ull * b;
  std::size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t w;
    std::memcpy(&w, at + n, 8);
    if (const std::uint64_t x = w ^ pattern; x != 0) {
      return n + static_cast<std::size_t>(std::countr_zero(x)) / 8;
    }
  }
  while (n < limit && at[n] == b) ++n;
  return n;
}

#if defined(__SSE2__)
// Adler-32 continued over n bytes, sixteen at a time in SSE2 lanes: the plain sum of each
// sixteen (sad) and their sum weighted 16 down to 1 (madd of the bytes widened), reduced
// every NMAX bytes as zlib does.
std::uint32_t adler_continued(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  constexpr std::uint32_t BASE = 65521;
  constexpr std::size_t NMAX = 5552;
  std::uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i w_lo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i w_hi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (n >= 16) {
    const std::size_t blocks = std::min(n, NMAX) / 16;
    __m128i sum = zero, weighted = zero, before = zero;  // before: the sums before each 16
    for (std::size_t k = 0; k < blocks; ++k, p += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      before = _mm_add_epi32(before, sum);
      sum = _mm_add_epi32(sum, _mm_sad_epu8(b, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), w_lo));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), w_hi));
    }
    alignas(16) std::uint32_t a[4], w[4], e[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
    _mm_store_si128(reinterpret_cast<__m128i*>(e), before);
    const std::uint64_t bytes = std::uint64_t{a[0]} + a[2];
    const std::uint64_t earlier = std::uint64_t{e[0]} + e[2];
    const std::uint64_t weights = std::uint64_t{w[0]} + w[1] + w[2] + w[3];
    s2 = static_cast<std::uint32_t>(
        (s2 + std::uint64_t{s1} * 16 * blocks + 16 * earlier + weights) % BASE);
    s1 = static_cast<std::uint32_t>((s1 + bytes) % BASE);
    n -= blocks * 16;
  }
  for (; n > 0; --n) {
    s1 += *p++;
    if (s1 >= BASE) s1 -= BASE;
    s2 += s1;
    if (s2 >= BASE) s2 -= BASE;
  }
  return (s2 << 16) | s1;
}

// Of the 16 bytes from at, how many come before the first that starts a run (it and the
// next two repeat the byte before it); 16 when none does. Reads at[-1] to at[17].
std::size_t literals_before_run(const std::uint8_t* at) {
  const auto load = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i before = load(at - 1);
  const __m128i same = _mm_and_si128(
      _mm_and_si128(_mm_cmpeq_epi8(before, load(at)), _mm_cmpeq_epi8(before, load(at + 1))),
      _mm_cmpeq_epi8(before, load(at + 2)));
  const auto starts = static_cast<unsigned>(_mm_movemask_epi8(same));
  return starts == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(starts));
}

// 16 bytes as 16 literal symbols.
void widen16(const std::uint8_t* from, std::uint16_t* to) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
}
#else
std::uint32_t adler_continued(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(adler32(adler, p, static_cast<uInt>(n)));
}
#endif

// The image data as the compressor reads it: each row of pixels after its filter byte 0.
// Positions are the stream's; a cursor walks it a row at a time.
class FilteredRows {
 public:
  FilteredRows(const std::uint8_t* pixels, std::size_t width, std::size_t height)
      : px_(pixels), width_(width), stride_(width + 1), size_(stride_ * height) {}

  std::size_t size() const { return size_; }

  // Any byte, the slow way (near the rows' ends).
  std::uint8_t at(std::size_t i) const {
    const std::size_t c = i % stride_;
    return c == 0 ? 0 : px_[i / stride_ * width_ + c - 1];
  }

  // How many bytes from i on (at most limit) equal b.
  std::size_t run(std::size_t i, std::uint8_t b, std::size_t limit) const {
    std::size_t count = 0;
    while (count < limit) {
      const std::size_t j = i + count, c = j % stride_;
      if (c == 0) {
        if (b != 0) break;
        ++count;
        continue;
      }
      const std::size_t avail = std::min(stride_ - c, limit - count);
      const std::size_t k = run_of(px_ + j / stride_ * width_ + c - 1, b, avail);
      count += k;
      if (k < avail) break;
    }
    return count;
  }

  // run() from a place i inside a row, whose byte is at p with `left` bytes from it to
  // the row's end: those bytes first, without working out where i lies.
  std::size_t run_in_row(std::size_t i, const std::uint8_t* p, std::size_t left, std::uint8_t b,
                         std::size_t limit) const {
    const std::size_t avail = std::min(left, limit);
    const std::size_t k = run_of(p, b, avail);
    return k < avail || k == limit ? k : k + run(i + k, b, limit - k);
  }

  std::uint32_t adler() const {
    std::uint32_t a = 1;
    const std::uint8_t none = 0;
    for (std::size_t y = 0; y < size_ / stride_; ++y) {
      a = adler_continued(a, &none, 1);
      a = adler_continued(a, px_ + y * width_, width_);
    }
    return a;
  }

  const std::uint8_t* px_;
  const std::size_t width_, stride_, size_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> rle_deflate_rows(const std::uint8_t* pixels,
                                                          std::size_t width, std::size_t height) {
  const FilteredRows d(pixels, width, height);
  const std::size_t n = d.size();
  if (width == 0 || n < RLE_DEFLATE_SMALLEST) return std::nullopt;
  const std::size_t stride = width + 1;
  std::vector<std::uint8_t> out;
  out.reserve(n / 8 + 64);
  out.push_back(0x78);  // deflate, 32 KB window
  out.push_back(0x01);  // fastest level, no dictionary
  BitWriter bits(out);
  auto coder = std::make_unique<BlockCoder>();
  std::vector<std::uint16_t> symbols(BLOCK_SYMBOLS);
  // The cursor: position i is column c of the stride (0 the filter byte) of `row`.
  std::size_t i = 0, c = 0;
  const std::uint8_t* row = pixels;
  const auto advance = [&](std::size_t by) {
    i += by;
    c += by;
    while (c >= stride) {
      c -= stride;
      row += width;
    }
  };
  for (;;) {
    const std::size_t start = i;
    std::size_t k = 0;
    // Greedy, as the compressor: a run where the next three bytes repeat the one before.
    while (k < BLOCK_SYMBOLS && i < n) {
      // Inside a row, sixteen places at a time: the bytes up to the first place where a
      // run starts are literals, taken at once.
#if defined(__SSE2__)
      if (c >= 2 && c + 17 < stride && k + 16 <= BLOCK_SYMBOLS) {
        const std::size_t t = literals_before_run(row + c - 1);
        if (t > 0) {
          widen16(row + c - 1, symbols.data() + k);
          k += t;
          i += t;
          c += t;
          if (t == 16) continue;
        }
        // The run found there, taken at once: its byte is the one before, repeated at
        // least three times, and the row holds those three.
        const std::uint8_t b = row[c - 2];
        const std::size_t limit = std::min(MAX_MATCH, n - i) - MIN_MATCH;
        const std::size_t length =
            MIN_MATCH + (c + MIN_MATCH < stride
                             ? d.run_in_row(i + MIN_MATCH, row + c - 1 + MIN_MATCH,
                                            stride - c - MIN_MATCH, b, limit)
                             : d.run(i + MIN_MATCH, b, limit));
        symbols[k++] = static_cast<std::uint16_t>(256 + length - MIN_MATCH);
        advance(length);
        continue;
      }
#endif
      if (i > 0 && n - i >= MIN_MATCH) {
        std::uint8_t before, b0, b1, b2;
        if (c >= 2 && c + 2 < stride) {
          before = row[c - 2], b0 = row[c - 1], b1 = row[c], b2 = row[c + 1];
        } else {
          before = d.at(i - 1), b0 = d.at(i), b1 = d.at(i + 1), b2 = d.at(i + 2);
        }
        if (b0 == before && b1 == before && b2 == before) {
          const std::size_t length =
              MIN_MATCH + d.run(i + MIN_MATCH, before, std::min(MAX_MATCH, n - i) - MIN_MATCH);
          symbols[k++] = static_cast<std::uint16_t>(256 + length - MIN_MATCH);
          advance(length);
          continue;
        }
      }
      symbols[k++] = c == 0 ? 0 : row[c - 1];
      advance(1);
    }
    // A full block is closed as it fills; the last block follows it, empty if need be.
    const bool last = k < BLOCK_SYMBOLS;
    coder->count(symbols.data(), k);
    if (!coder->plan(i - start)) return std::nullopt;
    coder->write(bits, symbols.data(), k, last);
    if (last) break;
    if (i == n) {
      coder->count(nullptr, 0);
      if (!coder->plan(0)) return std::nullopt;
      coder->write(bits, nullptr, 0, true);
      break;
    }
  }
  bits.align();
  const std::uint32_t check = d.adler();
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(check >> shift));
  return out;
}

}  // namespace platform
