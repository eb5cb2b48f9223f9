/*
 * Builds the help text from a fixed head, one of two paragraphs on where file names point, and a
 * fixed tail, and writes it with a single console call. The version line is assembled from two
 * slices of the build stamp, each widened to UTF-16 before it joins the fixed words. Neither
 * function reads the command line or any file, so both can run before any other work.
 */
#include "app/usage.h"

#include <string>

#include "corekit/TavAssert.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace {

// A view of a constant literal: nothing is copied until PrintUsage appends it to its own string.
constexpr std::u16string_view kUsageHead =
    u"Usage: iniseal [/Q] [/S | /U | /V] [options] [--] [file...]\n"
    u"Seals an INI file with a checksum of its lines. The checksum replaces the\n"
    u"file's first line (the seal of an earlier run), or with --keep-first-line\n"
    u"goes above a first line that is no checksum.\n"
    u"\n"
    u"  /U, --update  seal the file (the default)\n"
    u"  /S, --check   check: print the checksum, change nothing\n"
    u"  /V, --verify  verify: compare the checksum with the file's first line\n"
    u"  /Q, --quiet   quiet: print nothing; the exit code tells\n"
    u"  /?, /H        print this text (also --help); no file is opened\n"
    u"  --version     print the version\n"
    u"  --output=FILE seal the one file named into FILE, leaving it as it is\n"
    u"  --report[=json]  one line a file: STATUS CHECKSUM NAME (OK, MISMATCH,\n"
    u"                UNSEALED, CHECKED, SEALED, UNCHANGED or ERROR)\n"
    u"  --keep-first-line  keep a first line that is no checksum\n"
    u"  --            every later argument is a file name\n"
    u"A file named - is standard input; sealed, it goes to standard output. A\n"
    u"file sealed already is left alone.\n"
    u"Options may begin with / or -; the last of /S, /U and /V decides. An\n"
    u"option the tool does not know is an error.\n"
    u"\n"
    u"Each file named is taken in turn, the run going on past one that fails;\n"
    u"with several, each checksum line ends in the file's name: \"(a.ini)\".\n"
    u"\n";

// Where names point differs between the builds: each tells its own rule.
constexpr std::u16string_view kNamesBesideTool =
    u"Without a file, hostcfg.ini and its UTF-8 twin hostcfgu.ini beside the\n"
    u"tool are taken; naming either of them takes both. A bare name lies beside\n"
    u"the tool; a name with \\ or / or a drive is taken as it stands. * and ?\n"
    u"in a name's last part stand for the files they match, in name order.\n";
// The paragraph for builds where bare names do not resolve beside the program.
constexpr std::u16string_view kNamesInCurrentDirectory =
    u"Without a file, hostcfg.ini and its UTF-8 twin hostcfgu.ini in the\n"
    u"current directory are taken; naming either of them takes both. A name is\n"
    u"taken as it stands, relative to the current directory.\n";

// Printed after whichever names paragraph the build chose, so it opens with a blank line.
constexpr std::u16string_view kUsageTail =
    u"\n"
    u"Exit codes: 0 done (with /V: every seal matches), 1 a seal does not match,\n"
    u"2 an unknown option, 132 the file holds no line, 255 a file cannot be read\n"
    u"or written, 3 an internal check failed. With several files, the code of\n"
    u"the first that failed.\n";

// The build stamp is ASCII: its digits, blanks and version widen as they are.
std::u16string Widen(std::string_view ascii) {
  // Copies unit for unit with no conversion table, so "1.4" becomes u"1.4".
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

bool PrintUsage() {
  std::u16string usage(kUsageHead);
  // platform::kBareNamesBesideProgram is fixed for a build, so each build only ever prints one of
  // the two paragraphs.
  usage += platform::kBareNamesBesideProgram ? kNamesBesideTool : kNamesInCurrentDirectory;
  usage += kUsageTail;
  // The result is WriteConsoleText's, so a failed write reaches the caller as false.
  return platform::WriteConsoleText(usage);
}

bool PrintVersion() {
  // The stamp's fixed layout: "!!!!:dd/mm/yy hh:mm:ss V" and the version.
  const std::string_view stamp = GetBuildStamp();
  // Eight characters from kBuildStampTimeOffset are the "dd/mm/yy" part; the stamp must be at
  // least that long, or substr throws std::out_of_range.
  const std::string_view date = stamp.substr(kBuildStampTimeOffset, 8);
  // Skips the one character at kBuildStampVersionOffset and keeps everything after it, to the
  // stamp's end.
  const std::string_view version = stamp.substr(kBuildStampVersionOffset + 1);
  return platform::WriteConsoleText(u"iniseal " + Widen(version) + u" (built " + Widen(date) +
                                    u")\n");
}
