// The C interface over the seal's core: each call processes one file or
// buffer with objects of its own and turns the outcome into a status and a
// result. Nothing here is shared between calls, and nothing is printed.
#include "iniseal/iniseal.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "seal/file_seal.h"
#include "seal/memory_input.h"
#include "seal/seal_line.h"
#include "textfile/convert.h"

#ifndef INISEAL_VERSION
#error "INISEAL_VERSION must name the project version"
#endif

namespace {

iniseal_status Invalid(iniseal_result* out) {
  if (out != nullptr)
    *out = iniseal_result{};
  return INISEAL_E_INVALID;
}

// The status of an outcome that is not Done, and whether a system call's error
// belongs with it.
iniseal_status ErrorStatusOf(const FileOutcome& outcome, bool* systemError) {
  *systemError = false;
  switch (outcome.status) {
    case FileStatus::Done:
      break;
    case FileStatus::OpenFailed:
      *systemError = true;
      return INISEAL_E_OPEN;
    case FileStatus::NotRegularFile:
      return INISEAL_E_NOT_FILE;
    case FileStatus::NoLine:
      return INISEAL_E_EMPTY;
    case FileStatus::Unreadable:
      if (outcome.fault == ReadFault::ReadError) {
        *systemError = true;
        return INISEAL_E_READ;
      }
      return INISEAL_E_NOT_TEXT;
    case FileStatus::CrOnlyLines:
      return INISEAL_E_NOT_TEXT;
    case FileStatus::OutOfMemory:
      return INISEAL_E_NOMEM;
    case FileStatus::InputChanged:
    case FileStatus::TempChanged:
      return INISEAL_E_CHANGED;
    case FileStatus::CreateFailed:
    case FileStatus::WriteFailed:
    case FileStatus::ReplaceFailed:
      *systemError = true;
      return INISEAL_E_WRITE;
    case FileStatus::InputIsTemporary:  // refused by the seal's own rules
    case FileStatus::UnsafeDirectory:
      return INISEAL_E_WRITE;
    case FileStatus::Unconfirmed:
      *systemError = true;
      return INISEAL_E_UNCONFIRMED;
  }
  return INISEAL_OK;
}

// The status and result of an outcome; for verify, whether the seal matches.
iniseal_status Report(const FileOutcome& outcome, bool verify, iniseal_result* out) {
  *out = iniseal_result{};
  out->checksum = outcome.checksum;
  if (std::optional<std::uint32_t> value = ParseSealLine(outcome.firstLine)) {
    out->first_line_is_checksum = 1;
    out->first_line_value = *value;
  }
  bool systemError = false;
  iniseal_status status = ErrorStatusOf(outcome, &systemError);
  // A failure that left no code of the system's is told by the status alone.
  if (systemError && outcome.error > 0)
    out->os_error = outcome.error;
  if (status != INISEAL_OK || !verify)
    return status;
  bool matches = out->first_line_is_checksum && out->first_line_value == out->checksum;
  return matches ? INISEAL_OK : INISEAL_MISMATCH;
}

// The library's settings: the defaults, whose temporary file lies beside the
// input, as a library has no program directory of its own to put it in.
SealSettings LibrarySettings() {
  return SealSettings{};
}

// A path or name given as UTF-8. On POSIX a name is bytes: one that is not
// UTF-8 is taken as it stands, as the tool takes its arguments. On Windows it
// must be valid UTF-8, to become the UTF-16 the system takes.
bool DecodeUtf8Name(const char* bytes, std::u16string* out) {
#if defined(_WIN32)
  std::string_view given(bytes);
  ToWide(given.data(), given.size(), platform::kUtf8CodePage, *out);
  return ToNarrowAlloc(*out, platform::kUtf8CodePage) == given;
#else
  *out = platform::DecodeArgument(bytes);
  return true;
#endif
}

FileRequest RequestFor(FileAction action) {
  FileRequest request;
  request.action = action;
  return request;
}

// The core lets out no exception but a failed allocation (converting the
// path, the outcome's strings); none may cross the C interface.
template <typename Work>
iniseal_status Guarded(iniseal_result* out, Work work) {
  try {
    return work();
  } catch (...) {
    *out = iniseal_result{};
    return INISEAL_E_NOMEM;
  }
}

iniseal_status ProcessPath(const std::u16string& path, FileAction action, bool verify,
                           iniseal_result* out) {
  return Report(
      ProcessFile(platform::RealFileSystem(), path, RequestFor(action), LibrarySettings()), verify,
      out);
}

iniseal_status ProcessUtf8Path(const char* path, FileAction action, bool verify,
                               iniseal_result* out) {
  if (path == nullptr || out == nullptr)
    return Invalid(out);
  return Guarded(out, [&] {
    std::u16string widePath;
    if (!DecodeUtf8Name(path, &widePath))
      return Invalid(out);
    return ProcessPath(widePath, action, verify, out);
  });
}

iniseal_status ProcessMemory(const void* data, std::size_t size, const char* name, bool verify,
                             iniseal_result* out) {
  if ((data == nullptr && size != 0) || out == nullptr)
    return Invalid(out);
  return Guarded(out, [&] {
    // The name is only ever taken apart for its last part: the pair's rule.
    std::u16string wideName;
    if (name != nullptr && !DecodeUtf8Name(name, &wideName))
      return Invalid(out);
    auto input = std::make_unique<MemoryInput>(
        std::string_view(static_cast<const char*>(data), data == nullptr ? 0 : size));
    return Report(ProcessOpenFile(platform::RealFileSystem(), std::move(input), wideName,
                                  RequestFor(FileAction::Read), LibrarySettings()),
                  verify, out);
  });
}

#if defined(_WIN32)
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 paths on Windows");

iniseal_status ProcessWidePath(const wchar_t* path, FileAction action, bool verify,
                               iniseal_result* out) {
  if (path == nullptr || out == nullptr)
    return Invalid(out);
  return Guarded(out, [&] {
    return ProcessPath(std::u16string(reinterpret_cast<const char16_t*>(path)), action, verify,
                       out);
  });
}
#endif

}  // namespace

extern "C" {

iniseal_status iniseal_check_file(const char* path, iniseal_result* out) {
  return ProcessUtf8Path(path, FileAction::Read, false, out);
}

iniseal_status iniseal_verify_file(const char* path, iniseal_result* out) {
  return ProcessUtf8Path(path, FileAction::Read, true, out);
}

iniseal_status iniseal_seal_file(const char* path, iniseal_result* out) {
  return ProcessUtf8Path(path, FileAction::Seal, false, out);
}

iniseal_status iniseal_check_memory(const void* data, size_t size, const char* name,
                                    iniseal_result* out) {
  return ProcessMemory(data, size, name, false, out);
}

iniseal_status iniseal_verify_memory(const void* data, size_t size, const char* name,
                                     iniseal_result* out) {
  return ProcessMemory(data, size, name, true, out);
}

const char* iniseal_status_text(iniseal_status status) {
  switch (status) {
    case INISEAL_OK:
      return "ok";
    case INISEAL_MISMATCH:
      return "the seal does not match";
    case INISEAL_E_OPEN:
      return "the file cannot be opened";
    case INISEAL_E_READ:
      return "the file cannot be read";
    case INISEAL_E_EMPTY:
      return "the file holds no line";
    case INISEAL_E_NOT_TEXT:
      return "the content cannot be read as text without loss";
    case INISEAL_E_CHANGED:
      return "the file changed while it was being sealed, and was not replaced";
    case INISEAL_E_WRITE:
      return "the sealed file cannot be written or put in place";
    case INISEAL_E_NOMEM:
      return "out of memory";
    case INISEAL_E_INVALID:
      return "invalid argument";
    case INISEAL_E_NOT_FILE:
      return "not a regular file";
    case INISEAL_E_UNCONFIRMED:
      return "sealed, but it could not be confirmed on disk";
  }
  return "unknown status";
}

const char* iniseal_version(void) {
  return INISEAL_VERSION;
}

#if defined(_WIN32)
iniseal_status iniseal_check_file_w(const wchar_t* path, iniseal_result* out) {
  return ProcessWidePath(path, FileAction::Read, false, out);
}

iniseal_status iniseal_verify_file_w(const wchar_t* path, iniseal_result* out) {
  return ProcessWidePath(path, FileAction::Read, true, out);
}

iniseal_status iniseal_seal_file_w(const wchar_t* path, iniseal_result* out) {
  return ProcessWidePath(path, FileAction::Seal, false, out);
}
#endif

}  // extern "C"
