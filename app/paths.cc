#include "app/paths.h"

#include "platform/paths.h"
#include "seal/path_parts.h"

bool ResolveBesideProgram(std::u16string& out, std::u16string_view programPath,
                          std::u16string_view name) {
  if (name.find(platform::kPathSeparator) != std::u16string_view::npos) {
    out = name;
  } else {
    // The program's path up to and including its last separator; nothing
    // when it has none.
    out = programPath.substr(0, programPath.size() - FileNamePart(programPath).size());
    out += name;
  }
  return out.size() < platform::kMaxPath;
}

bool ResolveInputName(std::u16string& out, std::u16string_view programPath,
                      std::u16string_view name) {
  if (platform::kBareNamesBesideProgram)
    return ResolveBesideProgram(out, programPath, name);
  out = name;
  return out.size() < platform::kMaxPath;
}
