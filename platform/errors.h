// Errors as the platform's calls return them: what went wrong, as far as the
// tool tells failures apart, and the system's own number for it.
#pragma once

#include <string>
#include <utility>

namespace platform {

// The failures the tool tells apart; every other one is System.
enum class ErrorKind {
  None,
  System,
  NotRegularFile,   // a directory, FIFO, device or socket where a file was asked for
  FileExists,       // a new file's name is taken
  UnsafeDirectory,  // others may rename the names in the directory (POSIX: no sticky bit)
  AccessDenied,
  NoSpace,
};

// What a call that failed says: its kind and the number the system gives it
// (errno, GetLastError()), which the tool's messages print as "e=". The
// default is no error.
class Error {
 public:
  constexpr Error() = default;

  // A failure the system reported by its number. The numbers of the kinds
  // the tool tells apart take that kind.
  static Error System(int code);
  // A failure the platform finds itself, with the number the system has for
  // it (POSIX has none for UnsafeDirectory and gives EPERM, Win32 -1).
  static Error Of(ErrorKind kind);

  constexpr bool Failed() const { return m_kind != ErrorKind::None; }
  constexpr ErrorKind Kind() const { return m_kind; }
  constexpr int Code() const { return m_code; }

 private:
  constexpr Error(ErrorKind kind, int code) : m_kind(kind), m_code(code) {}

  ErrorKind m_kind = ErrorKind::None;
  int m_code = 0;
};

// A call's value, or the error that kept it from one.
template <typename T>
struct Result {
  Result() = default;
  Result(T got) : value(std::move(got)) {}
  Result(T got, Error failure) : value(std::move(got)), error(failure) {}

  bool Failed() const { return error.Failed(); }

  T value{};
  Error error;
};

// What the system says of its error number, as one sentence without a final
// stop; "error N" where it says nothing.
std::u16string ErrorText(int code);

// This thread's last-error number as the last failed system call left it
// (errno, GetLastError()). The assertion report shows it, as what failed just
// before a check often tells why; the platform's own calls return theirs.
int ThreadErrorNumber();

}  // namespace platform
