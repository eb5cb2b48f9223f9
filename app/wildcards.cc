#include "app/wildcards.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "app/paths.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "seal/path_parts.h"

namespace {

struct Listed {
  std::u16string folded;
  std::u16string name;
};

// Name order: as the file system compares names, then as they are spelled.
bool InNameOrder(const Listed& a, const Listed& b) {
  return std::tie(a.folded, a.name) < std::tie(b.folded, b.name);
}

// Puts item in its place in the sorted items. (Rather than a sort or a set:
// the shipped exe must stay small.)
template <typename T, typename Less>
void InsertSorted(std::vector<T>& items, T item, Less less) {
  items.insert(std::upper_bound(items.begin(), items.end(), item, less), std::move(item));
}

// The directory a pattern's files lie in, as a prefix to put before their
// names: the pattern up to its last part, or for a bare pattern the place a
// bare name points to. False when that cannot be formed.
bool PatternDirectory(std::u16string& out, std::u16string_view name,
                      std::u16string_view programPath) {
  std::u16string_view part = FileNamePart(name);
  std::u16string_view given = name.substr(0, name.size() - part.size());
  if (!given.empty()) {
    out = given;
    return true;
  }
  if (!ResolveInputName(out, programPath, part))
    return false;
  out.resize(out.size() - part.size());
  return true;
}

}  // namespace

bool HasWildcard(std::u16string_view name) {
  return FileNamePart(name).find_first_of(u"*?") != std::u16string_view::npos;
}

bool WildcardMatches(std::u16string_view pattern, std::u16string_view name) {
  // The classic greedy match: on a mismatch, the last "*" takes one more
  // character and the rest is tried again.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::u16string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      starName = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*')
    ++p;
  return p == pattern.size();
}

std::vector<std::u16string> ExpandWildcards(std::u16string_view name,
                                            std::u16string_view programPath) {
  std::vector<std::u16string> paths;
  if (!platform::kExpandsWildcards || !HasWildcard(name))
    return paths;
  std::u16string directory;
  if (!PatternDirectory(directory, name, programPath))
    return paths;
  std::u16string pattern = platform::FoldedName(FileNamePart(name));
  // As everywhere on Windows, "*.*" is every file, with a dot or without.
  if (pattern == u"*.*")
    pattern = u"*";
  std::vector<Listed> matches;
  for (std::u16string& found : platform::FileNamesIn(directory)) {
    std::u16string folded = platform::FoldedName(found);
    if (WildcardMatches(pattern, folded))
      InsertSorted(matches, Listed{std::move(folded), std::move(found)}, InNameOrder);
  }
  for (const Listed& match : matches)
    paths.push_back(platform::FullPath(directory + match.name));
  return paths;
}

void ProcessedFiles::Add(const std::u16string& path) {
  // Only a pattern's files are looked up, and only where the tool expands them.
  if (!platform::kExpandsWildcards)
    return;
  m_keys.push_back(platform::PathKey(path));
}

// Looked through in turn: only a pattern's files are looked up, and a run
// over a few thousand of them takes milliseconds.
bool ProcessedFiles::Contains(const std::u16string& path) const {
  return std::find(m_keys.begin(), m_keys.end(), platform::PathKey(path)) != m_keys.end();
}
