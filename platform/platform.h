// The operating system services iniseal needs, behind one portable interface.
// The files in posix/ and win32/ implement it, one for each service; nothing
// else in the tree includes an OS header. Tests find their stand-ins for what a
// process cannot choose for itself in platform/testing.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// ---------------------------------------------------------------------------
// Text conversions

inline constexpr unsigned kAnsiCodePage = 0;  // the system ANSI code page
inline constexpr unsigned kUtf8CodePage = 65001;

// Converts n bytes in codePage to UTF-16. An invalid UTF-8 sequence becomes
// U+FFFD. Returns the number of units written, or -1 when they would not fit in
// cap units (each byte yields at most one unit, so cap >= n always fits).
std::ptrdiff_t MultiByteToWide(unsigned codePage, const char* bytes, std::size_t n, char16_t* out,
                               std::size_t cap);

// Converts n UTF-16 units to codePage. For the ANSI code page the best-fit
// mapping applies and "?" stands for what has no mapping at all; for UTF-8 a
// lone surrogate becomes U+FFFD. Returns the number of bytes written, or -1 when
// they would not fit in cap bytes (cap >= MaxNarrowBytes(n) always fits).
std::ptrdiff_t WideToMultiByte(unsigned codePage, const char16_t* text, std::size_t n, char* out,
                               std::size_t cap);

// Whether 8-bit text in the ANSI code page is its own bytes: every byte from 1
// to 255 converts to one unit and back to itself, ASCII bytes to themselves
// and no other byte to ASCII. True for Windows-1252 (the POSIX stand-in); not
// for a double-byte code page. Asked once, then kept.
bool AnsiCodePageKeepsEveryByte();

// The most bytes WideToMultiByte can produce for n units in any code page.
constexpr std::size_t MaxNarrowBytes(std::size_t n) {
  return 3 * n;
}

// The UTF-16 text test: whether the n bytes look like UTF-16 little-endian
// text. *flags holds the tests asked for on entry and those passed on return.
bool IsTextUnicode(const void* bytes, std::size_t n, int* flags);

inline constexpr int kUnicodeTestMask = 0x000F;  // ASCII16, STATISTICS, CONTROLS, SIGNATURE

// ---------------------------------------------------------------------------
// Paths and command line

// The one character that separates the parts of a path.
extern const char16_t kPathSeparator;

// Whether an argument such as "/etc/x.ini" may be a path. Where it may, only
// "/" followed by exactly one character is an option.
extern const bool kSlashStartsPaths;

// Where a name given without a separator lies: beside the program (Windows,
// where the tool and its files share a folder) or in the current directory (an
// installed program, whose own directory is no place for the user's files).
extern const bool kBareNamesBesideProgram;

// The longest path the tool works with, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Decodes a command-line argument given as UTF-8 bytes; false when the bytes
// are not valid UTF-8.
bool DecodeUtf8Argument(const char* arg, std::u16string* out);

// Full path of the running executable; empty when it cannot be had.
std::u16string ExecutablePath();

// The directory for temporary files, ending in a separator; empty if unknown.
std::u16string TempDirectory();

// The same two paths without heap memory, for the assertion path, which must
// work when the heap is exhausted. Each writes the path and a terminator into
// out and returns its length; 0 (out empty) when it cannot be had or does not
// fit cap units. A cut path would name another place, so none is cut.
std::size_t ExecutablePath(char16_t* out, std::size_t cap);
std::size_t TempDirectory(char16_t* out, std::size_t cap);

// ---------------------------------------------------------------------------
// Errors

// The code of the last failed service call (errno or GetLastError).
int LastError();
void SetLastError(int code);

// Error codes the tool reports itself, in the platform's own numbering.
int ErrorAccessDenied();
int ErrorNotRegularFile();
int ErrorNoSpace();
int ErrorFileExists();
// CreateNew: the directory lets others rename the names in it (POSIX: written
// by others without the sticky bit), so a file made there could be swapped.
int ErrorUnsafeDirectory();

// ---------------------------------------------------------------------------
// Files

// Which file a file is and how it stands: the volume and the file's number on
// it tell it from every other file there; its size and times change with every
// write. A file saved over the name, or another put in its place, shows too.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // the last write, in the system's own units
  std::int64_t changed = 0;   // the last change of content or attributes; 0 where unknown
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An open file. Every call that fails sets LastError().
class File {
 public:
  virtual ~File() = default;  // closes, ignoring errors

  // Reads up to n bytes; returns the count (0 at end of file) or -1.
  virtual std::ptrdiff_t Read(void* buffer, std::size_t n) = 0;
  virtual bool Write(const void* data, std::size_t n) = 0;
  virtual bool Rewind() = 0;
  // The file's size in bytes, or -1.
  virtual std::int64_t Size() = 0;
  // Read or write at offset, wherever the position stands; where the
  // position stands after them is not defined. ReadAt returns the count or -1.
  virtual std::ptrdiff_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) = 0;
  virtual bool WriteAt(std::int64_t offset, const void* data, std::size_t n) = 0;
  // Cuts the file to size bytes.
  virtual bool Truncate(std::int64_t size) = 0;
  // Asks the system to start writing the range to storage without waiting for
  // it, so that the later Sync has less left to wait for. A hint: nothing
  // fails, and where the system has no such call nothing happens.
  virtual void StartWriteBack(std::int64_t offset, std::int64_t length) = 0;
  // Pushes written data to stable storage.
  virtual bool Sync() = 0;
  // Closes the file and reports whether everything written reached it.
  virtual bool Close() = 0;
  // Which file this is and how it stands now.
  virtual bool Identify(FileIdentity* out) = 0;
  // For a file opened for reading: its own path, with the links on the way
  // resolved when it was opened; empty where it is not known.
  virtual std::u16string RealPath() = 0;
};

// How putting a sealed file in the input's place ended.
enum class ReplaceResult {
  Replaced,
  Failed,         // LastError() says why; the input is untouched
  InputChanged,   // the input is no longer the file as it was opened: not replaced
  SourceChanged,  // the file at the source is not the one written: not replaced
};

// The file system as the tool uses it. Tests substitute a fake to make any step fail.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing regular file for reading. Anything else (a directory, a
  // FIFO, a device) is refused with ErrorNotRegularFile(), without blocking.
  // Links are followed once, here: the file opened is the one sealed and
  // replaced, wherever the path points later. Where the system allows, no
  // other process may write it while it is open.
  virtual std::unique_ptr<File> OpenForReading(const std::u16string& path) = 0;

  // Creates a new file for writing (and reading back what was written),
  // readable and writable by its owner alone;
  // fails with ErrorFileExists() if the path exists, and with
  // ErrorUnsafeDirectory() where others could swap its name. From the moment
  // it exists, an interrupt removes it (see RemoveOnInterrupt).
  virtual std::unique_ptr<File> CreateNew(const std::u16string& path) = 0;

  // Puts the new file at source, written, flushed and closed, in the place of
  // the file original was opened on (its RealPath()) in one atomic step: at
  // every instant that path names either the old or the new file. written is
  // the identity the new file had just before it was closed. The new file
  // takes the original's owner and group where permitted, its permissions
  // (access lists included), attributes and extended attributes. A read-only
  // original is refused with ErrorAccessDenied(). Unless Replaced, the
  // original is untouched and source remains. A source on
  // another volume is first copied beside the original, under a name that
  // begins with siblingName.
  virtual ReplaceResult Replace(const std::u16string& source, const FileIdentity& written,
                                File& original, std::u16string_view siblingName) = 0;

  virtual bool Remove(const std::u16string& path) = 0;

  // Whether both paths name the same existing file.
  virtual bool SameFile(const std::u16string& a, const std::u16string& b) = 0;
};

// The real file system of this machine.
FileSystem& RealFileSystem();

// Whether a seal's temporary file lies beside the file it replaces (true), or
// beside the tool, with the input's directory only where the tool's cannot
// take it.
extern const bool kTemporaryBesideInput;

// While path names a temporary file of this run, an interrupt, a termination
// or a hang-up (a console's Ctrl+C, Ctrl+Break or close) removes it before the
// process ends; null forgets it. The real file system's CreateNew sets it for
// the file it creates, and a successful Replace forgets it. Kept without heap
// memory, as the signal handler reads it.
void RemoveOnInterrupt(const char16_t* path);

// Opens path for appending, creating the file if needed, appends the n bytes
// as they are and closes it. False when the file cannot be opened; a failed
// write is not reported. Uses no heap memory: the assertion reporter calls it.
bool AppendToFile(const char16_t* path, const void* bytes, std::size_t n);

// ---------------------------------------------------------------------------
// Console and formatting

// Formats like the platform's printf-style wide formatter (%s wide, %hs narrow,
// %d, %u, %x, %lx, widths, zero padding and precision). The result is cut to
// fit cap units, terminator included. Returns the units written.
std::size_t FormatWideV(char16_t* out, std::size_t cap, const char16_t* format, va_list args);

// Write standard output, converted as the platform's console expects; false
// when the text did not all get there. WriteConsoleText writes the whole text;
// WriteConsoleMessage cuts it to the length a console message has always had
// on the platform, keeping its final line end.
bool WriteConsoleText(std::u16string_view text);
bool WriteConsoleMessage(std::u16string_view text);

// Writes the whole text to standard error, converted as console output is.
bool WriteErrorText(std::u16string_view text);

// Writes diagnostic text to standard error as it is.
void WriteStandardError(std::string_view text);

// ---------------------------------------------------------------------------
// Memory

// A hint that the n bytes at p form a large block that will be filled and
// kept: where the system has large pages, backing it with them makes the first
// touch of each byte much cheaper. Nothing changes for the caller either way.
void AdviseLargePages(void* p, std::size_t n);

// ---------------------------------------------------------------------------
// Process

unsigned CurrentProcessId();
unsigned CurrentThreadId();

// The number of the login session the process runs in; 0 when it cannot be
// found.
int SessionId();

// The current thread's name slot: a wide text that something outside the tool
// may have stored for the thread; null when it has none.
const char16_t* ThreadNameSlot();
void SetThreadNameSlot(const char16_t* name);

// Sends a line to an attached debugger (or where the platform has no such
// channel, to standard error).
void WriteDebuggerText(const char16_t* text);

// Shows text in a modal box with the caption, a single OK button and no icon,
// and waits until it is closed (or where there is no such box, writes the
// caption and the text to standard error).
void ShowMessageBox(const char16_t* text, const char16_t* caption);

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};
LocalTime CurrentLocalTime();

struct OsVersion {
  int platformId = 0;    // Windows: 2 for the NT family; elsewhere 0
  char kernel[32] = {};  // elsewhere: the kernel's name, such as "Linux"; empty on Windows
  int major = 0;
  int minor = 0;
};
OsVersion CurrentOsVersion();

// Ends the process at once with the exit code, without the runtime's clean-up.
[[noreturn]] void ExitProcessNow(int exitCode);

// Work running on a thread of its own; destroying the task waits for it to
// end. Starting a thread is the starter's last word to it and its end is the
// task's last word back: whatever each wrote before is seen by the other.
class Task {
 public:
  virtual ~Task() = default;
};

// Starts work(context) on a new thread, which takes no signals; null when no
// thread can be started, and the caller does the work itself.
std::unique_ptr<Task> StartTask(void (*work)(void*), void* context);

}  // namespace platform
