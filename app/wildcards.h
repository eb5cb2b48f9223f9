// Wildcards in the names of the command line, which Windows shells pass on
// as they are: "*.ini" stands for the files it matches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether name's last part (after its last separator) holds "*" or "?".
bool HasWildcard(std::u16string_view name);

// Whether name matches pattern: "*" stands for any run of characters, "?"
// for exactly one, everything else for itself. Both are compared as given;
// fold them first to ignore case.
bool WildcardMatches(std::u16string_view pattern, std::u16string_view name);

// The files that name stands for where the tool expands wildcards
// (platform::kExpandsWildcards): those of its directory whose names match its
// last part, ignoring case as the file system does ("*.*" matching every
// file), as full paths in name order. A bare pattern's directory is the one a bare name points to
// (beside the tool on Windows). Empty when name holds no wildcard, matches no file or the shell
// expands wildcards: name is then taken as it stands. Names after
// "--" are not to be expanded.
std::vector<std::u16string> ExpandWildcards(std::u16string_view name,
                                            std::u16string_view programPath);

// The files a run has processed, however they were named, so that a file a
// pattern matched is not processed a second time (a pair's partner that the
// pattern matched too).
class ProcessedFiles {
 public:
  void Add(const std::u16string& path);
  bool Contains(const std::u16string& path) const;

 private:
  std::vector<std::u16string> m_keys;
};
