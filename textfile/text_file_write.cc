// The writing side of TextFile: UTF-16 text out in the record's encoding.

#include <cstdarg>
#include <cstring>

#include "platform/console.h"
#include "platform/text.h"
#include "textfile/convert.h"
#include "textfile/text_file.h"

// Empties the buffer whether or not the write works, so bytes that failed are dropped. A failure
// records its code in m_error and sets m_writeFailed, and from then on every flush and write
// returns false.
bool TextFile::FlushBuffer() {
  if (m_writeFailed)
    return false;
  if (m_end > 0) {
    if (platform::Error error = m_stream->Write(m_buffer.get(), m_end); error.Failed()) {
      m_writeFailed = true;
      m_error = error.Code();
    }
  }
  m_end = 0;
  return !m_writeFailed;
}

bool TextFile::WriteBytes(const char* bytes, std::size_t n) {
  m_writing = true;
  if (m_writeFailed)
    return false;
  // A block that cannot join the buffer flushes it first. A block larger than the whole buffer
  // then goes straight to the stream, keeping the bytes in order.
  if (m_end + n > kBufferSize) {
    if (!FlushBuffer())
      return false;
    if (n > kBufferSize) {
      if (platform::Error error = m_stream->Write(bytes, n); error.Failed()) {
        m_writeFailed = true;
        m_error = error.Code();
      }
      return !m_writeFailed;
    }
  }
  std::memcpy(m_buffer.get() + m_end, bytes, n);
  m_end += n;
  return true;
}

// Converts text straight into the write buffer, by way of the scratch string
// only for a text too long for the buffer.
void TextFile::WriteConverted(std::u16string_view text, unsigned codePage) {
  m_writing = true;
  // MaxNarrowBytes is the worst-case narrow size, so the text can be converted in place only with
  // that much room left; the buffer is flushed first when it is short.
  std::size_t room = MaxNarrowBytes(text.size());
  if (m_end + room > kBufferSize && !FlushBuffer())
    return;
  if (room > kBufferSize) {
    ToNarrow(text, codePage, m_narrow);
    WriteBytes(m_narrow.data(), m_narrow.size());
    return;
  }
  // ToNarrow returns the bytes it wrote, which advance the end of the buffered data.
  m_end += ToNarrow(text, codePage, m_buffer.get() + m_end);
}

bool TextFile::WriteText(std::u16string_view text) {
  if (!m_stream)
    return false;
  unsigned codePage = NarrowCodePageOf(m_kind);
  // A line feed goes out as CR LF, as a text-mode stream writes it.
  while (!text.empty()) {
    std::size_t lf = text.find(u'\n');
    WriteConverted(text.substr(0, lf), codePage);
    if (lf == std::u16string_view::npos)
      break;
    WriteBytes("\r\n", 2);
    text.remove_prefix(lf + 1);
  }
  return !m_writeFailed;
}

bool TextFile::WriteChar(char16_t ch) {
  // A zero character writes nothing and returns false; WriteLine ignores the result.
  if (ch == 0)
    return false;
  return WriteText(std::u16string_view(&ch, 1));
}

bool TextFile::WriteLine(std::u16string_view text, char16_t ch) {
  if (!m_stream)
    return false;
  // The result of the writes is ignored, so once a stream exists this returns true; a failure
  // shows through FlushToDisk, WriteText or WriteErrorCode.
  WriteText(text);
  if (ch != 0)
    WriteChar(ch);
  return true;
}

bool TextFile::WriteFormatted(const char16_t* format, unsigned ch, ...) {
  char16_t text[1026];
  va_list args;
  va_start(args, ch);
  // The size passed matches the array, so the formatted text fits in 1026 units.
  platform::FormatWideV(text, 1026, format, args);
  va_end(args);
  return WriteLine(text, static_cast<char16_t>(ch));
}

bool TextFile::WriteNarrowBytes(std::string_view bytes) {
  if (!m_stream)
    return false;
  // A block of a quarter of the buffer or more is worth no copy.
  if (bytes.size() < kBufferSize / 4)
    return WriteBytes(bytes.data(), bytes.size());
  m_writing = true;
  // The buffered bytes must reach the stream before the large block, or the file's order would
  // change.
  if (!FlushBuffer())
    return false;
  if (platform::Error error = m_stream->Write(bytes.data(), bytes.size()); error.Failed()) {
    m_writeFailed = true;
    m_error = error.Code();
  }
  return !m_writeFailed;
}

bool TextFile::RewindForWriting() {
  if (!m_stream || !FlushBuffer())
    return false;
  if (platform::Error error = m_stream->Rewind(); error.Failed()) {
    m_writeFailed = true;
    m_error = error.Code();
  }
  return !m_writeFailed;
}

void TextFile::DropUnwritten() {
  // Discards buffered bytes without writing them or touching the failure state.
  m_end = 0;
}

bool TextFile::FlushToDisk() {
  if (!m_stream || !FlushBuffer())
    return false;
  // Runs only after the buffer reached the stream; a failed sync sticks like a failed write.
  if (platform::Error error = m_stream->Sync(); error.Failed()) {
    m_writeFailed = true;
    m_error = error.Code();
  }
  return !m_writeFailed;
}
