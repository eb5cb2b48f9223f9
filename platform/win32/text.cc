// The Win32 text services: the code-page conversions, in pieces the calls can
// take, and the UTF-16 text test.

#include "platform/text.h"

#include "platform/win32/text.h"
#include "platform/win32/win32.h"

#include <cstring>

namespace platform {

namespace {

using win32::kMaxPiece;
using win32::W;

// Where a piece of at most kMaxPiece bytes may end. UTF-8 may be cut before any
// byte that is not a continuation byte; an ANSI code page after a byte below
// 0x40, since no double-byte code page uses those as trail bytes.
std::size_t NarrowPieceEnd(unsigned codePage, const unsigned char* s, std::size_t n) {
  if (n <= kMaxPiece)
    return n;
  std::size_t end = kMaxPiece;
  std::size_t lowest = kMaxPiece - 16;
  if (codePage == kUtf8CodePage) {
    while (end > lowest && (s[end] & 0xC0) == 0x80)
      --end;
  } else {
    while (end > lowest && s[end - 1] >= 0x40)
      --end;
  }
  return end > lowest ? end : kMaxPiece;
}

std::size_t WidePieceEnd(const char16_t* s, std::size_t n) {
  if (n <= kMaxPiece)
    return n;
  std::size_t end = kMaxPiece;
  if (s[end] >= 0xDC00 && s[end] <= 0xDFFF)
    --end;  // keep a surrogate pair together
  return end;
}

// Converts n input units piece by piece: pieceEnd(done) says how long the next
// piece is, convert(done, piece, written) converts it and returns the output
// units it wrote, or -1.
template <typename PieceEnd, typename Convert>
std::ptrdiff_t ConvertInPieces(std::size_t n, PieceEnd pieceEnd, Convert convert) {
  std::size_t done = 0;
  std::size_t written = 0;
  while (done < n) {
    std::size_t piece = pieceEnd(done);
    std::ptrdiff_t got = convert(done, piece, written);
    if (got < 0)
      return -1;
    done += piece;
    written += static_cast<std::size_t>(got);
  }
  return static_cast<std::ptrdiff_t>(written);
}

int Room(std::size_t cap) {
  return static_cast<int>(cap < static_cast<std::size_t>(INT_MAX) ? cap : INT_MAX);
}

// One call of the conversion on n > 0 units, which always give some output. A
// zero capacity would ask Windows for the size instead, so it fails here.
std::ptrdiff_t MultiByteToWidePiece(unsigned codePage, const char* bytes, std::size_t n,
                                    char16_t* out, std::size_t cap) {
  int len = static_cast<int>(n);
  int room = Room(cap);
  if (room == 0)
    return -1;
  int got = MultiByteToWideChar(codePage, 0, bytes, len, W(out), room);
  return got > 0 ? got : -1;
}

}  // namespace

namespace win32 {

std::ptrdiff_t WideToMultiBytePiece(unsigned codePage, const char16_t* text, std::size_t n,
                                    char* out, std::size_t cap) {
  // Only the ANSI code page takes a default character; UTF-8 refuses one.
  const char* defaultChar = codePage == kUtf8CodePage ? nullptr : "?";
  int len = static_cast<int>(n);
  int room = Room(cap);
  if (room == 0)
    return -1;
  int got = WideCharToMultiByte(codePage, 0, W(text), len, out, room, defaultChar, nullptr);
  return got > 0 ? got : -1;
}

}  // namespace win32

std::ptrdiff_t MultiByteToWide(unsigned codePage, const char* bytes, std::size_t n, char16_t* out,
                               std::size_t cap) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  return ConvertInPieces(
      n, [&](std::size_t done) { return NarrowPieceEnd(codePage, s + done, n - done); },
      [&](std::size_t done, std::size_t piece, std::size_t written) {
        return MultiByteToWidePiece(codePage, bytes + done, piece, out + written, cap - written);
      });
}

std::ptrdiff_t WideToMultiByte(unsigned codePage, const char16_t* text, std::size_t n, char* out,
                               std::size_t cap) {
  return ConvertInPieces(
      n, [&](std::size_t done) { return WidePieceEnd(text + done, n - done); },
      [&](std::size_t done, std::size_t piece, std::size_t written) {
        return win32::WideToMultiBytePiece(codePage, text + done, piece, out + written,
                                           cap - written);
      });
}

// Asked of the conversions themselves, once: the system's code page is
// whatever the user chose, a double-byte one included.
bool AnsiCodePageKeepsEveryByte() {
  static const bool keeps = [] {
    char bytes[255];
    for (int i = 0; i < 255; ++i)
      bytes[i] = static_cast<char>(i + 1);
    char16_t units[255];
    if (MultiByteToWidePiece(kAnsiCodePage, bytes, 255, units, 255) != 255)
      return false;
    for (int i = 0; i < 255; ++i) {
      bool ascii = i + 1 < 0x80;
      if (ascii ? units[i] != i + 1 : units[i] < 0x80)
        return false;
    }
    char back[255];
    return win32::WideToMultiBytePiece(kAnsiCodePage, units, 255, back, 255) == 255 &&
           std::memcmp(back, bytes, 255) == 0;
  }();
  return keeps;
}

bool IsTextUnicode(const void* bytes, std::size_t n, int* flags) {
  // The test is statistical: a very large buffer is judged by its start.
  int len = static_cast<int>(n < static_cast<std::size_t>(INT_MAX) ? n : (INT_MAX & ~1));
  INT asked = flags != nullptr ? *flags : kUnicodeTestMask;
  BOOL yes = ::IsTextUnicode(bytes, len, &asked);
  if (flags != nullptr)
    *flags = asked;
  return yes != 0;
}

}  // namespace platform
