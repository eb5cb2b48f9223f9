// The temporary file a seal is written to, and its replace of the input.
//
// The calling sequence:
//   SealedFile sealed(fs, input, path, settings)  nothing on disk yet
//   Open(), Take(block)...    a large file's body, handed on by the line store
//                             while the input is read, after room for the checksum line
//   Create(checksum, kind)    once the input is read, unless Open made the file:
//                             the checksum line first
//   Take(block)...            what the store still holds
//   Finish(checksum, kind)    the checksum line into the room, if kept; the input's
//                             attributes taken, flushed, closed (still locked)
//   PutInPlace(written)       the atomic replace, if the input is still the file read
// Destroying it, or Drop(), removes the temporary file unless it was put in place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"
#include "seal/line_store.h"
#include "textfile/text_encoding.h"
#include "textfile/text_file.h"

// The temporary file's name, or the start of it when another run holds it.
inline constexpr std::u16string_view kTempName = u"lic.$$$";

struct SealedFileSettings {
  // Where the temporary file is tried first, its whole path; empty: beside the
  // input alone.
  std::u16string besideTool;
  // The least a write of the body must hold to go to a thread of its own; a
  // test makes it small to take that way with small files.
  std::int64_t ownThreadWriteBytes = 256 << 10;
  // Seals made side by side in one directory: where the search for a free
  // name starts ("lic.$$$.PID.N" from this N; 0: "lic.$$$" first), so that
  // they do not all try the same names; and whether each removes the
  // temporary files left by gone runs, which the caller did once for all.
  int firstNameNumber = 0;
  bool removeStale = true;
};

class SealedFile final : public BodyOutlet {
 public:
  // input is the file being sealed, open for reading at inputPath; it must
  // stay open until the sealed file is in its place. target, when not empty,
  // is where the sealed file goes instead of the input's place.
  SealedFile(platform::FileSystem& fs, platform::File& input, const std::u16string& inputPath,
             const std::u16string& target, const SealedFileSettings& settings);
  ~SealedFile();
  SealedFile(const SealedFile&) = delete;
  SealedFile& operator=(const SealedFile&) = delete;

  // BodyOutlet: the body comes before the checksum line that heads it is
  // known, and room for the longest checksum line is kept at the start. Open
  // says nothing when the file cannot be created: Create tries again after
  // the reading and reports why.
  bool Open() override;
  void Take(std::string_view body) override;
  void Drop() override;

  // How creating the temporary file went.
  enum class Created { Yes, InputIsTemporary, UnsafeDirectory, Failed };
  // The system's error code of the last creation that failed, or 0.
  int CreateError() const { return m_createError; }

  // Creates the temporary file once the input is read, unless Open did, and
  // heads it with the checksum line, written in kind's code page.
  Created Create(std::uint32_t checksum, TextEncoding kind);

  // Puts the checksum line, unless Create did, at the head of the body
  // taken, gives the file the input's attributes (see
  // FileSystem::TakeAttributes), flushes it to disk and closes it; written
  // receives its identity as it stood before it was closed. Returns 0, or the
  // error code of the first step that failed, including the body's writes; a
  // failure to take the attributes is PutInPlace's, as the replace's own.
  int Finish(std::uint32_t checksum, TextEncoding kind, platform::FileIdentity* written);
  // Puts the finished file in the input's place (see FileSystem::Replace), or
  // at the target, created or replaced; once there, it stays.
  platform::Result<platform::ReplaceOutcome> PutInPlace(const platform::FileIdentity& written);
  const std::u16string& Path() const { return m_path; }
  // Whether the temporary file exists (Open made it while the input was read).
  bool IsOpen() const { return m_writer.has_value(); }

 private:
  Created CreateWithRoom(std::int64_t room);
  std::u16string PlacePath();
  platform::File* AttributeSource();
  int WriteChecksumLine(std::uint32_t checksum, TextEncoding kind);
  int MoveBodyBack(std::int64_t by);
  void Discard();
  void Write(std::string_view body);
  static void WriteTaken(void* self);
  // Waits for the write of what was taken last: the writer and the fields
  // below are the caller's again.
  void AwaitWrite();
  platform::File& Stream() { return *m_writer->Stream(); }

  platform::FileSystem& m_fs;
  platform::File& m_input;
  std::u16string m_inputPath;
  std::u16string m_target;
  std::unique_ptr<platform::File> m_existingTarget;  // a target that exists, as it was
  platform::Error m_targetError;                     // what is at the target, when no file
  SealedFileSettings m_settings;
  std::u16string m_path;
  std::optional<TextFile> m_writer;  // on the temporary file, while it exists
  std::int64_t m_end = 0;            // where the next bytes of the body go
  std::int64_t m_room = 0;           // kept for the checksum line at the start
  std::int64_t m_flushedTo = 0;      // written to storage is asked up to here
  int m_error = 0;                   // of the first write that failed
  int m_createError = 0;             // of the last name tried
  int m_attributesError = 0;         // of taking the input's attributes
  bool m_headed = false;             // the checksum line went first
  bool m_kept = false;
  std::string_view m_taken;  // what m_writing writes
  std::unique_ptr<platform::Task> m_writing;
};
