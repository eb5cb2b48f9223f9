// Sealing a file: writing the checksum line and the stored lines to a
// temporary file, then putting it in the input's place, provided the input is
// still the file that was read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/line_store.h"
#include "corekit/exit_code.h"
#include "platform/files.h"
#include "platform/process.h"
#include "textfile/text_file.h"

// The temporary file a seal is written to. The line store may hand it the
// body while the input is still being read, before the checksum line that
// heads it is known: room for the longest checksum line is kept at its start.
// Otherwise RewriteFile creates it once the input is read.
class SealedFile final : public BodyOutlet {
 public:
  SealedFile(platform::FileSystem& fs, platform::File& input, const std::u16string& inputPath);
  ~SealedFile() override;
  SealedFile(const SealedFile&) = delete;
  SealedFile& operator=(const SealedFile&) = delete;

  // BodyOutlet. Open says nothing when the file cannot be created:
  // RewriteFile tries again after the reading and reports why.
  bool Open() override;
  void Take(std::string_view body) override;
  void Drop() override;

  // How creating the temporary file went.
  enum class Created { Yes, InputIsTemporary, UnsafeDirectory, Failed };
  // Creates the temporary file and writes checksumLine into it; when that is
  // empty, as the body comes before it, keeps room for it instead.
  Created Create(std::string_view checksumLine);
  bool IsOpen() const { return m_file != nullptr; }
  // Puts the checksum line at the head of the body taken (unless it went
  // first), flushes the file to disk and closes it; written receives its
  // identity as it stood before it was closed. Returns 0, or the error code of
  // the first step that failed, including the body's writes.
  int Finish(std::string_view checksumLine, platform::FileIdentity* written);
  // Puts the finished file in the input's place (see FileSystem::Replace);
  // once there, it stays.
  platform::Result<platform::ReplaceOutcome> PutInPlace(const platform::FileIdentity& written);
  const std::u16string& Path() const { return m_path; }

 private:
  int MoveBodyBack(std::int64_t by);
  void Discard();
  void Write(std::string_view body);
  static void WriteTaken(void* self);
  // Waits for the write of what was taken last: the file and the fields below
  // are the caller's again.
  void AwaitWrite();

  platform::FileSystem& m_fs;
  platform::File& m_input;
  std::u16string m_inputPath;
  std::u16string m_path;
  std::unique_ptr<platform::File> m_file;
  std::int64_t m_end = 0;        // where the next bytes of the body go
  std::int64_t m_room = 0;       // kept for the checksum line at the start
  std::int64_t m_flushedTo = 0;  // written to storage is asked up to here
  int m_error = 0;               // of the first write that failed
  bool m_kept = false;
  std::string_view m_taken;  // what m_writing writes
  std::unique_ptr<platform::Task> m_writing;
};

// The least a write of the body must hold to go to a thread of its own; a test
// makes it small to take that way with small files.
void SetOwnThreadWriteBytes(std::int64_t bytes);

// Seals the file just read through reader at inputPath, into sealed, which may
// hold the body already. The reader stays open until the sealed file is in
// its place. Returns nothing when the run goes on with the next file, else
// the exit code that ends the run.
std::optional<ExitCode> RewriteFile(SealedFile& sealed, TextFile& reader,
                                    const std::u16string& inputPath,
                                    const std::u16string& displayName);
