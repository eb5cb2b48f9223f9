// The program's entry point: hands the wide command line to the run.

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/files.h"
#include "platform/paths.h"

#if defined(_WIN32)

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  // Every argument is kept, argv[0] included, since ParseCommandLine reads args[0] as the program.
  // On Windows a wchar_t is a UTF-16 unit, so each argument is taken as char16_t text without
  // conversion.
  for (int i = 0; i < argc; ++i)
    args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  platform::InstallInterruptHandlers();
  return RunTool(args, platform::RealFileSystem(), platform::ExecutablePath());
}

#else

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  // Each narrow argument becomes UTF-16 through platform::DecodeArgument.
  for (int i = 0; i < argc; ++i)
    args.push_back(platform::DecodeArgument(argv[i]));
  platform::InstallInterruptHandlers();
  return RunTool(args, platform::RealFileSystem(), platform::ExecutablePath());
}

#endif
