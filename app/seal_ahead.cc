#include "app/seal_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/process.h"
#include "seal/path_parts.h"
#include "seal/sealed_file.h"

namespace {

// Enough seals at once for the flushes to overlap; more only adds memory.
// Within the number of temporary files an interrupt removes
// (platform/posix/interrupt.cc), with room for a library's host.
constexpr int kThreads = 16;

}  // namespace

SealsAhead::SealsAhead(platform::FileSystem& fs, const FileRequest& request,
                       const SealSettings& settings, std::vector<std::u16string> paths)
    : m_fs(fs),
      m_request(request),
      m_settings(settings),
      m_paths(std::move(paths)),
      m_outcomes(m_paths.size()) {
  // The files gone runs left are removed once for each directory, not once
  // for each seal there.
  std::vector<std::u16string> directories;
  for (const std::u16string& path : m_paths) {
    std::u16string directory = ContainingDirectory(path);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end())
      directories.push_back(std::move(directory));
  }
  for (const std::u16string& directory : directories)
    m_fs.RemoveStaleTemporaryFiles(directory, kTempName);
  std::vector<std::unique_ptr<platform::Task>> tasks;
  for (int i = 0; i < kThreads - 1; ++i) {
    if (std::unique_ptr<platform::Task> task = platform::StartTask(Work, this))
      tasks.push_back(std::move(task));
  }
  Work(this);
  tasks.clear();  // each waits for its thread
}

void SealsAhead::Work(void* self) {
  auto* ahead = static_cast<SealsAhead*>(self);
  SealSettings settings = ahead->m_settings;
  settings.sealedFile.removeStale = false;
  for (std::size_t i; (i = ahead->m_next.fetch_add(1)) < ahead->m_paths.size();) {
    // Each its own names, past the bare one that at most one could take.
    settings.sealedFile.firstNameNumber = static_cast<int>(i) + 1;
    ahead->m_outcomes[i] = ProcessFile(ahead->m_fs, ahead->m_paths[i], ahead->m_request, settings);
  }
}

std::optional<FileOutcome> SealsAhead::Take(const std::u16string& path) {
  for (std::size_t i = 0; i < m_paths.size(); ++i) {
    if (m_paths[i] != path || !m_outcomes[i])
      continue;
    std::optional<FileOutcome> outcome = std::move(m_outcomes[i]);
    m_outcomes[i].reset();
    // Two names of one file sealed at once: the one that lost found the file
    // changed under it, and is sealed again in its turn.
    if (outcome->status == FileStatus::InputChanged || outcome->status == FileStatus::TempChanged)
      return std::nullopt;
    return outcome;
  }
  return std::nullopt;
}
