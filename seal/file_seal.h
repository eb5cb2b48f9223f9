// Checking or sealing one file: its lines read, their checksum and, for a
// seal, the sealed file put in its place. Nothing is printed: the outcome is
// a value, for the tool to report and a library to hand back. Every call owns
// all it works with, so two threads may each process a file at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "seal/sealed_file.h"
#include "textfile/text_file.h"

enum class FileAction {
  Read,  // the checksum and the first line; the file is left alone
  Seal,  // and the sealed file in the file's place, unless it holds those bytes already
};

// What is asked of one file.
struct FileRequest {
  FileAction action = FileAction::Read;
  // A first line that is no checksum is kept, as the first line of the body,
  // and counted like any other; otherwise the first line is dropped.
  bool keepFirstLine = false;
  // Seal: where the sealed file goes, created or replaced, the input left as
  // it is; empty: in the input's place.
  std::u16string outputPath;
};

// How files are processed; the same for every file of a run. The sizes are
// what tests shrink to take the paths of large files with small ones.
struct SealSettings {
  SealedFileSettings sealedFile;
  std::size_t firstBlockBytes = std::size_t{1} << 20;  // stored lines kept before handing on
  // An 8-bit file is read once, its lines taken while its kind is learnt;
  // otherwise it is sniffed whole first and read again line by line. Both give
  // the same results byte for byte; tests compare them.
  bool readInOnePass = true;
};

enum class FileStatus {
  Done,              // read whole, or sealed and in its place
  OpenFailed,        // error: why
  NotRegularFile,    // a directory, a FIFO, a device
  NoLine,            // the file holds no line
  Unreadable,        // fault: why; error: the system's, for a read error
  CrOnlyLines,       // its lines end in CR alone: all of it would be the first line
  OutOfMemory,       // a line or the store did not fit in memory
  InputIsTemporary,  // the file is a temporary file of the tool
  UnsafeDirectory,   // others may rename files in the temporary file's directory
  CreateFailed,      // error: the temporary file cannot be created
  WriteFailed,       // error, tempPath: writing the sealed file failed
  InputChanged,      // the file changed while it was sealed: not replaced
  TempChanged,       // tempPath: another program changed the temporary file: not replaced
  ReplaceFailed,     // error, tempPath: the replace failed
  Unconfirmed,       // error: sealed and in its place, but not confirmed on disk
};

struct FileOutcome {
  FileStatus status = FileStatus::Done;
  std::uint32_t checksum = 0;  // of the body's lines; set once they are read
  std::u16string firstLine;    // the first line as read, when there is one
  bool firstLineKept = false;  // it was no checksum, and went into the body
  bool unchanged = false;      // a seal found the file sealed as it would be, and left it alone
  ReadFault fault = ReadFault::None;
  int error = 0;  // the system's error code of the step that failed, else 0
  std::u16string tempPath;
};

// The outcome of a file that could not be opened for the error.
FileOutcome OpeningFailed(const platform::Error& error);

// Whether the file read holds the seal of its body: its first line is a
// checksum, and the one its lines give.
bool SealMatches(const FileOutcome& outcome);

// Opens the file at path and processes it. The pair's names force their
// encoding by path's own name.
FileOutcome ProcessFile(platform::FileSystem& fs, const std::u16string& path,
                        const FileRequest& request, const SealSettings& settings);

// The same for a file already open for reading at path.
FileOutcome ProcessOpenFile(platform::FileSystem& fs, std::unique_ptr<platform::File> stream,
                            const std::u16string& path, const FileRequest& request,
                            const SealSettings& settings);

// Seals the file open at input (named name, for the pair's rules) into
// output, a stream that takes the sealed file's bytes in order, such as
// standard output; nothing else is written. A failed write is WriteFailed,
// with tempPath empty.
FileOutcome SealToStream(platform::FileSystem& fs, std::unique_ptr<platform::File> input,
                         const std::u16string& name, std::unique_ptr<platform::File> output,
                         bool keepFirstLine, const SealSettings& settings);
