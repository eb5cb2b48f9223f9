#include "textfile/convert.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/text.h"

// The vector paths use SSE2. Every x86-64 processor has it, so there they are
// plain code. The 32-bit Windows exe runs on processors that may lack it: there
// they are compiled for SSE2 on their own and taken only when the processor
// has it. A test build turns them off to check the plain loops.
#if !defined(INISEAL_NO_SIMD) && defined(__SSE2__)
#define INISEAL_SSE2 1
#define INISEAL_VECTOR_ENTRY
#include <emmintrin.h>
#include <tmmintrin.h>
#elif !defined(INISEAL_NO_SIMD) && defined(__i386__) && defined(__GNUC__) && !defined(__clang__)
#define INISEAL_SSE2 1
#define INISEAL_SSE2_ASKED 1
// A 32-bit Windows thread's stack is only sure to be aligned to 4 bytes, and
// vector code that spills a register needs 16.
#define INISEAL_VECTOR_ENTRY __attribute__((force_align_arg_pointer))
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

// The small vector helpers are inlined also where the build optimises for size.
#define INISEAL_INLINE [[gnu::always_inline]] inline

namespace {

// The ASCII fast paths work on blocks of kBlock units: with SSE2 a block is a
// few vector operations; without it plain loops and 64-bit words stand in for
// vectors. Only texts shorter than a block go unit by unit.
constexpr std::size_t kBlock = 16;

#if defined(INISEAL_SSE2_ASKED)
bool AskVectorUnit() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2") != 0;
}
// Asked once, before main. Read before that, it is false: the plain loops,
// which give the same results.
const bool g_vectorUnit = AskVectorUnit();
#elif defined(INISEAL_SSE2)
constexpr bool g_vectorUnit = true;
#endif

// ---------------------------------------------------------------------------
// Plain loops

namespace plain {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x0101010101010101ull;

std::uint64_t LoadWord(const void* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether a block of bytes holds neither a byte above 0x7F nor a zero byte: in
// a word without top bits, subtracting one from each byte sets the top bit
// exactly where a byte was zero.
bool IsZeroFreeAsciiBlock(const unsigned char* s) {
  std::uint64_t a = LoadWord(s);
  std::uint64_t b = LoadWord(s + 8);
  return ((a | (a - kLowBits) | b | (b - kLowBits)) & kHighBits) == 0;
}

// A bit for each unit of the block that is not ASCII, the first unit lowest.
template <typename Unit>
unsigned NonAsciiMask(const Unit* s) {
  unsigned mask = 0;
  for (std::size_t k = 0; k < kBlock; ++k)
    mask |= static_cast<unsigned>(s[k] >= 0x80) << k;
  return mask;
}

// Non-ASCII units come out as some value that is overwritten later.
template <typename From, typename To>
void CopyBlock(const From* s, To* d) {
  for (std::size_t k = 0; k < kBlock; ++k)
    d[k] = static_cast<To>(s[k]);
}

#include "textfile/block_loops.inc"

}  // namespace plain

// ---------------------------------------------------------------------------
// SSE2

#if defined(INISEAL_SSE2)

#if defined(INISEAL_SSE2_ASKED)
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

#include "textfile/sse2_kernels.inc"

#if defined(INISEAL_SSE2_ASKED)
#pragma GCC pop_options
#endif

// SSSE3, for UTF-8 encoding: asked once, before main, on every x86 build.
bool AskShuffleUnit() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}
const bool g_shuffleUnit = AskShuffleUnit();

#include "textfile/ssse3_kernels.inc"

#endif

char16_t PairBytes(const char* s, bool bigEndian) {
  unsigned first = static_cast<unsigned char>(s[0]);
  unsigned second = static_cast<unsigned char>(s[1]);
  return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
}

std::size_t WidenAsciiPrefix(const unsigned char* s, std::size_t n, char16_t* d) {
#if defined(INISEAL_SSE2)
  if (g_vectorUnit)
    return sse2::WidenAsciiPrefix(s, n, d);
#endif
  return plain::CopyAsciiPrefix(s, n, d);
}

std::size_t NarrowAsciiPrefix(const char16_t* s, std::size_t n, char* d) {
#if defined(INISEAL_SSE2)
  if (g_vectorUnit)
    return sse2::NarrowAsciiPrefix(s, n, d);
#endif
  return plain::CopyAsciiPrefix(s, n, d);
}

// Whether the byte after a lead lies outside the range that lead allows: it
// would make an overlong form, a surrogate or a value above U+10FFFF.
bool SecondByteOutOfRange(unsigned lead, unsigned second) {
  switch (lead) {
    case 0xE0:
      return second < 0xA0;
    case 0xED:
      return second > 0x9F;
    case 0xF0:
      return second < 0x90;
    case 0xF4:
      return second > 0x8F;
    default:
      return false;
  }
}

}  // namespace

std::size_t FindLineFeedOrZero(const char* bytes, std::size_t n) {
#if defined(INISEAL_SSE2)
  if (n >= kBlock && g_vectorUnit)
    return sse2::FindLineFeedOrZero(bytes, n);
#endif
  const void* lf = std::memchr(bytes, '\n', n);
  std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : n;
  const void* zero = std::memchr(bytes, 0, end);
  return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : end;
}

std::size_t FindLineFeedOrNonAscii(const char* bytes, std::size_t n) {
#if defined(INISEAL_SSE2)
  if (n >= kBlock && g_vectorUnit)
    return sse2::FindLineFeedOrNonAscii(bytes, n);
#endif
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n' || c == 0 || c >= 0x80)
      return i;
  }
  return n;
}

UnitsSeen UnitsFromBytes(const char* bytes, std::size_t units, bool bigEndian, char16_t* out) {
#if defined(INISEAL_SSE2)
  if (units >= 8 && g_vectorUnit)
    return sse2::UnitsFromBytes(bytes, units, bigEndian, out);
#endif
  UnitsSeen seen;
  for (std::size_t i = 0; i < units; ++i) {
    out[i] = PairBytes(bytes + 2 * i, bigEndian);
    seen.zero |= out[i] == 0;
    seen.surrogate |= (out[i] & 0xF800) == 0xD800;
  }
  return seen;
}

void Utf8Classifier::Feed(const char* bytes, std::size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  // A block needs the three bytes before it, so the first ones go one by one.
  std::size_t i = FeedBytes(s, 0, n < 3 ? n : 3);
  i = FeedBlocks(s, i, n);
  FeedBytes(s, i, n);
}

// The classifier's rules byte by byte, from `from` up to n; returns n.
std::size_t Utf8Classifier::FeedBytes(const unsigned char* s, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (i < n) {
    unsigned b = s[i++];
    if (b == 0) {
      m_sawZero = true;
      if (m_pending > 0)
        m_invalid = true;
      m_pending = 0;
      m_lead = 0;
      continue;
    }
    if (m_pending > 0) {
      if ((b & 0xC0) != 0x80) {
        m_invalid = true;
        m_pending = 0;
        --i;  // look at this byte again as a lead
      } else {
        m_illFormed |= SecondByteOutOfRange(m_lead, b);
        --m_pending;
      }
      m_lead = 0;
      continue;
    }
    if (b < 0x80)
      continue;
    if ((b & 0xE0) == 0xC0) {
      m_pending = 1;
      m_illFormed |= b < 0xC2;  // an overlong form of an ASCII character
    } else if ((b & 0xF0) == 0xE0) {
      m_pending = 2;
    } else if ((b & 0xF8) == 0xF0) {
      m_pending = 3;
      m_illFormed |= b > 0xF4;  // beyond U+10FFFF
    } else {
      m_invalid = true;  // a continuation byte as lead, or 11111xxx
      continue;
    }
    m_lead = b;
    m_sawMultiByte = true;
  }
  return n;
}

// Whole blocks from `from` (at least 3) while they fit; returns where they end.
std::size_t Utf8Classifier::FeedBlocks(const unsigned char* s, std::size_t from, std::size_t n) {
#if defined(INISEAL_SSE2)
  if (g_vectorUnit) {
    if (from < 3 || from + kBlock > n)
      return from;
    sse2::BlockFindings found = sse2::ClassifyBlocks(s, from, n);
    m_invalid |= found.invalid;
    m_sawZero |= found.zero;
    m_sawMultiByte |= found.multiByte;
    m_illFormed |= found.illFormed;
    // What the last three bytes still expect.
    std::size_t i = found.end;
    if (s[i - 1] >= 0xC0) {
      m_pending = s[i - 1] >= 0xF0 ? 3 : s[i - 1] >= 0xE0 ? 2 : 1;
    } else if (s[i - 2] >= 0xE0) {
      m_pending = s[i - 2] >= 0xF0 ? 2 : 1;
    } else {
      m_pending = s[i - 3] >= 0xF0 ? 1 : 0;
    }
    m_lead = s[i - 1] >= 0xC0 ? s[i - 1] : 0;
    return i;
  }
#endif
  // Skips clean ASCII a block at a time while nothing is pending; zero bytes
  // and the rest go one by one.
  std::size_t i = from;
  while (i < n) {
    if (m_pending == 0) {
      while (i + kBlock <= n && plain::IsZeroFreeAsciiBlock(s + i))
        i += kBlock;
    }
    if (i + kBlock > n)
      break;
    FeedBytes(s, i, i + 1);
    ++i;
  }
  return i;
}

int Utf8Classifier::Result() const {
  if (m_invalid || m_pending > 0)
    return 0;
  return m_sawMultiByte ? 8 : 7;
}

std::size_t ToWide(const char* bytes, std::size_t n, unsigned codePage, char16_t* out) {
  std::size_t ascii = WidenAsciiPrefix(reinterpret_cast<const unsigned char*>(bytes), n, out);
  if (ascii == n)
    return n;
  // ASCII bytes stand for themselves in every ANSI code page and in UTF-8, so
  // the rest converts on its own.
  std::ptrdiff_t rest =
      platform::MultiByteToWide(codePage, bytes + ascii, n - ascii, out + ascii, n - ascii);
  return ascii + static_cast<std::size_t>(rest > 0 ? rest : 0);
}

void ToWide(const char* bytes, std::size_t n, unsigned codePage, std::u16string& out) {
  // Growing only as needed spares filling units that are overwritten next.
  if (out.size() < n)
    out.resize(n);
  out.resize(ToWide(bytes, n, codePage, out.data()));
}

namespace {

// UTF-8 from UTF-16 up to the first surrogate, which it leaves to the
// platform (a lone one has its own replacement there): the units before it
// take one, two or three bytes each, by the standard's table, and ASCII runs
// go four units at a time. *done is where it stopped.
std::size_t EncodeUtf8UpToSurrogate(const char16_t* s, std::size_t n, char* out,
                                    std::size_t* done) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    unsigned u = s[i];
    if (u < 0x80) {
      std::uint64_t four;
      while (i + 4 <= n && (std::memcpy(&four, s + i, 8), (four & 0xFF80FF80FF80FF80ull) == 0)) {
        out[o] = static_cast<char>(s[i]);
        out[o + 1] = static_cast<char>(s[i + 1]);
        out[o + 2] = static_cast<char>(s[i + 2]);
        out[o + 3] = static_cast<char>(s[i + 3]);
        i += 4;
        o += 4;
      }
      while (i < n && s[i] < 0x80)
        out[o++] = static_cast<char>(s[i++]);
      continue;
    }
    if (u < 0x800) {
      out[o] = static_cast<char>(0xC0 | (u >> 6));
      out[o + 1] = static_cast<char>(0x80 | (u & 0x3F));
      o += 2;
    } else if (u < 0xD800 || u > 0xDFFF) {
      out[o] = static_cast<char>(0xE0 | (u >> 12));
      out[o + 1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out[o + 2] = static_cast<char>(0x80 | (u & 0x3F));
      o += 3;
    } else {
      break;
    }
    ++i;
  }
  *done = i;
  return o;
}

}  // namespace

std::size_t ToNarrow(std::u16string_view text, unsigned codePage, char* out) {
  std::size_t n = text.size();
  std::size_t done = NarrowAsciiPrefix(text.data(), n, out);
  if (done == n)
    return n;
  std::size_t written = done;
  if (codePage == platform::kUtf8CodePage) {
#if defined(INISEAL_SSE2)
    if (g_shuffleUnit) {
      std::size_t blocks = 0;
      written += ssse3::EncodeUtf8Blocks(text.data() + done, n - done, out + written, &blocks);
      done += blocks;
    }
#endif
    std::size_t encoded = 0;
    written += EncodeUtf8UpToSurrogate(text.data() + done, n - done, out + written, &encoded);
    done += encoded;
    if (done == n)
      return written;
  }
  std::ptrdiff_t rest = platform::WideToMultiByte(codePage, text.data() + done, n - done,
                                                  out + written, MaxNarrowBytes(n - done));
  return written + static_cast<std::size_t>(rest > 0 ? rest : 0);
}

void ToNarrow(std::u16string_view text, unsigned codePage, std::string& out) {
  std::size_t room = MaxNarrowBytes(text.size());
  if (out.size() < room)
    out.resize(room);
  out.resize(ToNarrow(text, codePage, out.data()));
}

std::string ToNarrowAlloc(std::u16string_view text, unsigned codePage) {
  std::string out;
  ToNarrow(text, codePage, out);
  return out;
}
