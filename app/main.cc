// The program's entry point: hands the wide command line to the run.

#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "corekit/exit_code.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"

#if defined(_WIN32)

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 0; i < argc; ++i)
    args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  return RunTool(args, platform::RealFileSystem(), platform::ExecutablePath());
}

#else

int main(int argc, char** argv) {
  std::vector<std::u16string> args(static_cast<std::size_t>(argc));
  bool allDecoded = true;
  bool quiet = false;
  for (int i = 0; i < argc; ++i) {
    std::u16string& arg = args[static_cast<std::size_t>(i)];
    if (!platform::DecodeUtf8Argument(argv[i], &arg)) {
      allDecoded = false;
    } else if (i > 0 && IsQuietOption(arg)) {
      quiet = true;
    }
  }
  if (!allDecoded) {
    if (!quiet)
      platform::WriteStandardError("iniseal: an argument is not valid UTF-8\n");
    return static_cast<int>(ExitCode::Failure);
  }
  return RunTool(args, platform::RealFileSystem(), platform::ExecutablePath());
}

#endif
