#include "app/paths.h"

#include <cstddef>
#include <utility>

#include "platform/paths.h"

namespace {

std::u16string g_programPath;

}  // namespace

void SetProgramPath(std::u16string programPath) {
  g_programPath = std::move(programPath);
}

std::u16string_view FileNamePart(std::u16string_view path) {
  std::size_t sep = path.rfind(platform::kPathSeparator);
  return sep == std::u16string_view::npos ? path : path.substr(sep + 1);
}

bool ResolveBesideProgram(std::u16string& out, std::u16string_view name) {
  if (name.find(platform::kPathSeparator) != std::u16string_view::npos) {
    out = name;
  } else {
    // The program's path up to and including its last separator; nothing
    // when it has none.
    std::u16string_view program = g_programPath;
    out = program.substr(0, program.size() - FileNamePart(program).size());
    out += name;
  }
  return out.size() < platform::kMaxPath;
}

bool ResolveInputName(std::u16string& out, std::u16string_view name) {
  if (platform::kBareNamesBesideProgram)
    return ResolveBesideProgram(out, name);
  out = name;
  return out.size() < platform::kMaxPath;
}

std::u16string ContainingDirectory(std::u16string_view path) {
  std::size_t sep = path.rfind(platform::kPathSeparator);
  if (sep == std::u16string_view::npos)
    return u".";
  return std::u16string(path.substr(0, sep == 0 ? 1 : sep));
}
