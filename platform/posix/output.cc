/*
 * Writes bytes to a descriptor until all are out, retrying interrupted writes. Writes UTF-16 text
 * as UTF-8 by encoding it in pieces of up to 512 units into a stack buffer and handing each piece
 * to WriteAll.
 */
#include "platform/posix/output.h"

#include "platform/posix/utf8.h"
#include "platform/text.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace platform::posix {

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

void WriteWide(int fd, const char16_t* text) {
  constexpr std::size_t kPiece = 512;
  unsigned char bytes[MaxNarrowBytes(kPiece)];
  std::size_t n = std::char_traits<char16_t>::length(text);
  while (n > 0) {
    std::size_t take = std::min(n, kPiece);
    // Keep a surrogate pair in one piece.
    if (take < n && text[take - 1] >= 0xD800 && text[take - 1] <= 0xDBFF)
      --take;
    WriteAll(fd, bytes, EncodeName(text, take, bytes));
    text += take;
    n -= take;
  }
}

}  // namespace platform::posix
