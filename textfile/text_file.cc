/*
 * Builds a TextFile around an owned stream and its buffer, and on destruction or request closes
 * it, flushing pending writes first.
 */
#include "textfile/text_file.h"

TextFile::TextFile(std::unique_ptr<platform::File> stream)
    : m_stream(std::move(stream)), m_buffer(new char[kBufferSize]) {}

TextFile::~TextFile() {
  CloseTextFile();
}

bool TextFile::CloseTextFile() {
  if (!m_stream)
    return true;
  bool ok = !m_writing || FlushBuffer();
  // The close error is kept only when flushing succeeded, so it does not replace a flush failure.
  if (platform::Error error = m_stream->Close(); error.Failed() && ok) {
    m_error = error.Code();
    ok = false;
  }
  m_stream.reset();
  m_note.reset();
  return ok;
}
