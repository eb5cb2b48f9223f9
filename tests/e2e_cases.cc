/*
 * Builds the table of end-to-end cases for the sealing tool. Each case gives the arguments, the
 * files laid out before the run, the exit code, standard output and, where set, standard error,
 * the files expected afterwards, the files a run must remove, and whether it holds only on a
 * Windows or only on a native build. MakeCases assembles the expected output from a few formatting
 * helpers and from fixed input texts paired with their sealed forms. Usage reads TestedTool(), so
 * the help text follows the build under test. E2eCases builds the table on its first call and
 * returns that same vector on every later call.
 */
#include "tests/e2e_cases.h"

#include "tests/tool_runner.h"
#include "tests/utf16.h"

#ifndef INISEAL_VERSION
#error "INISEAL_VERSION must name the project version"
#endif

namespace {

using namespace std::string_literals;

// Every run that gets as far as sealing, checking or verifying prints this first. The quiet, help,
// version and unknown-option cases expect output without it.
const std::string kBanner = "Generate checksum for .INI file\n";

// Inputs, and what tools/seal_model.py says their sealed forms are.
const std::string kAscii = "0x1234\n  [section]\nkey=1\n; comment\n\n\tname = value \n";
// Shows each sealing rule on kAscii. The old first line "0x1234" gives way to the new checksum.
// The blanks in front of "[section]" and the tab in front of "name" go, while the blank after
// "value" stays. The comment and the empty line are kept, and every LF becomes CRLF.
const std::string kAsciiSealed =
    "0x7ec462d\r\n[section]\r\nkey=1\r\n; comment\r\n\r\nname = value \r\n";
// Its lines already end in CRLF, so sealing it changes only the first line. Its "é" is two UTF-8
// bytes.
const std::string kUtf8 = "0xdead\r\n[s]\r\nk=caf\xc3\xa9\r\n";
// Everything after the first line is byte for byte kUtf8, the "é" still two bytes, as a file named
// on its own keeps its encoding.
const std::string kUtf8Sealed = "0xf0f4b6b9\r\n[s]\r\nk=caf\xc3\xa9\r\n";
// The same text written in the 8-bit code page: "é" becomes the one byte 0xe9. The checksum
// differs from kUtf8Sealed's because it is taken over the lines as written. This is what
// hostcfg.ini becomes when it holds UTF-8.
const std::string kUtf8SealedAnsi = "0xee06ab8\r\n[s]\r\nk=caf\xe9\r\n";
// An 8-bit file whose first line "old" is no checksum, so sealing replaces that line. Its "é" is
// the single byte 0xe9.
const std::string kAnsi = "old\r\nk=caf\xe9\r\n";
// What kAnsi seals to when named on its own: the line after the checksum keeps its single byte.
const std::string kAnsiSealed = "0x14adb66b\r\nk=caf\xe9\r\n";
// kAnsi sealed as the UTF-8 twin hostcfgu.ini, which is written in UTF-8 whatever its input: the
// byte 0xe9 becomes the two bytes of "é".
const std::string kAnsiSealedUtf8 = "0x73e3026b\r\nk=caf\xc3\xa9\r\n";
// Wide text with one character the 8-bit code page cannot hold and one it can. The cases turn it
// into bytes with Utf16Le or Utf16Be, with or without a byte order mark.
const std::u16string kWideText = u"old\r\n[s]\r\nk=\u4e2d\u00e9\r\n";
// What kWideText seals to from little-endian UTF-16, with a mark or without, and when it is the
// twin hostcfgu.ini: both characters written as UTF-8.
const std::string kWideSealedUtf8 = "0x4f35b70b\r\n[s]\r\nk=\xe4\xb8\xad\xc3\xa9\r\n";
// What kWideText seals to from big-endian UTF-16 with a mark. It is written in the 8-bit code
// page: the character with no byte of its own there becomes "?", and "é" becomes 0xe9. The
// checksum covers the "?" that was written.
const std::string kWideSealedAnsi = "0x3f58dfcf\r\n[s]\r\nk=?\xe9\r\n";
// UTF-8 with a byte order mark, LF line ends and a blank in front of "k". The first line "old"
// comes after the mark.
const std::string kUtf8Bom = "\xef\xbb\xbfold\n k=\xe2\x82\xac\n";
// The mark is gone, the blank in front of "k" is dropped, the lines end in CRLF, and the euro sign
// keeps its three UTF-8 bytes.
const std::string kUtf8BomSealed = "0xd36988ff\r\nk=\xe2\x82\xac\r\n";

// Joins times copies of piece; zero or a negative count gives an empty string. For example,
// Repeat("\xe2\x82\xac", 5000) is 15000 bytes.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Lines far longer than any line buffer: the first outgrows the 15-bit word count.
const std::string kLongLines =
    "0x0\n"
    "k=" +
    std::string(70000, 'x') + "\nv=" + Repeat("\xe2\x82\xac", 5000) + "\n";
// kLongLines sealed: "0x0" is replaced and both LFs become CRLF. The 70000 bytes of "x" are past
// 32767, the most a 15-bit count holds, and the 5000 euro signs (15000 bytes) still have to come
// through whole.
const std::string kLongLinesSealed =
    "0xa9cdd2c\r\nk=" + std::string(70000, 'x') + "\r\nv=" + Repeat("\xe2\x82\xac", 5000) + "\r\n";

// The two lines a lone file sealed in update mode prints. Check mode prints only the "Checksum
// is:" line, so the cases write that line out inline.
std::string Sealed(const std::string& checksum, const std::string& shownName) {
  return "Checksum is: " + checksum + "\nOutput is in file: " + shownName + "\n";
}

// A seal in a run over several names: the checksum line names its file.
std::string SealedNamed(const std::string& checksum, const std::string& shownName) {
  // Only the checksum line carries the name in parentheses, and the "Output is in file:" line is
  // as for a lone file. For example, SealedNamed("0xd64588e9", "b.ini") gives "Checksum is:
  // 0xd64588e9 (b.ini)" and then "Output is in file: b.ini".
  return "Checksum is: " + checksum + " (" + shownName + ")\nOutput is in file: " + shownName +
         "\n";
}

// Expected on standard error, with standard output empty and exit code 2. Under /Q the cases
// expect standard error empty too.
std::string UnknownOption(const std::string& option) {
  return "iniseal: unknown option " + option + " (see --help)\n";
}

// The verify-mode lines when the checksum the tool computes equals the one on the file's first
// line.
std::string SealMatches(const std::string& checksum, const std::string& shownName) {
  return "Checksum is: " + checksum + "\nSeal matches: " + shownName + "\n";
}

// The verify-mode lines on a mismatch, which go with exit code 1. They also cover an unsealed file
// whose first line happens to be a hex number, such as kAscii. A first line that is no checksum at
// all adds a reason in parentheses, which that case writes out inline.
std::string SealBroken(const std::string& checksum, const std::string& shownName) {
  return "Checksum is: " + checksum + "\nSeal does not match: " + shownName + "\n";
}

// The whole usage text, as each build tells where names point.
std::string Usage() {
  // The part of the help text that every build shares. Its last two newlines leave a blank line
  // before the paragraph on names.
  const std::string head =
      "Usage: iniseal [/Q] [/S | /U | /V] [options] [--] [file...]\n"
      "Seals an INI file with a checksum of its lines. The checksum replaces the\n"
      "file's first line (the seal of an earlier run), or with --keep-first-line\n"
      "goes above a first line that is no checksum.\n"
      "\n"
      "  /U, --update  seal the file (the default)\n"
      "  /S, --check   check: print the checksum, change nothing\n"
      "  /V, --verify  verify: compare the checksum with the file's first line\n"
      "  /Q, --quiet   quiet: print nothing; the exit code tells\n"
      "  /?, /H        print this text (also --help); no file is opened\n"
      "  --version     print the version\n"
      "  --output=FILE seal the one file named into FILE, leaving it as it is\n"
      "  --report[=json]  one line a file: STATUS CHECKSUM NAME (OK, MISMATCH,\n"
      "                UNSEALED, CHECKED, SEALED, UNCHANGED or ERROR)\n"
      "  --keep-first-line  keep a first line that is no checksum\n"
      "  --            every later argument is a file name\n"
      "A file named - is standard input; sealed, it goes to standard output. A\n"
      "file sealed already is left alone.\n"
      "Options may begin with / or -; the last of /S, /U and /V decides. An\n"
      "option the tool does not know is an error.\n"
      "\n"
      "Each file named is taken in turn, the run going on past one that fails;\n"
      "with several, each checksum line ends in the file's name: \"(a.ini)\".\n"
      "\n";
  // Chosen at each call by the build under test. A Windows tool looks for bare names and the
  // default pair beside itself and expands * and ? in a name's last part. A POSIX tool takes names
  // relative to the current directory.
  const std::string names =
      TestedTool().windows
          ? "Without a file, hostcfg.ini and its UTF-8 twin hostcfgu.ini beside the\n"
            "tool are taken; naming either of them takes both. A bare name lies beside\n"
            "the tool; a name with \\ or / or a drive is taken as it stands. * and ?\n"
            "in a name's last part stand for the files they match, in name order.\n"
          : "Without a file, hostcfg.ini and its UTF-8 twin hostcfgu.ini in the\n"
            "current directory are taken; naming either of them takes both. A name is\n"
            "taken as it stands, relative to the current directory.\n";
  // The leading newline leaves a blank line after the paragraph on names. The codes listed are the
  // ones the cases expect: 0, 1, 2, 132 and 255.
  const std::string tail =
      "\n"
      "Exit codes: 0 done (with /V: every seal matches), 1 a seal does not match,\n"
      "2 an unknown option, 132 the file holds no line, 255 a file cannot be read\n"
      "or written, 3 an internal check failed. With several files, the code of\n"
      "the first that failed.\n";
  // The help cases compare standard output with this whole text, so a change to the help text in
  // one build needs a change here.
  return head + names + tail;
}
// INISEAL_VERSION must be a string literal, since it is joined to the literals around it at
// compile time; the #error above stops the build without it. The text in braces is kept as written
// in the expected output.
const std::string kVersion = "iniseal " INISEAL_VERSION " (built {date})\n";

// kAsciiSealed with one byte changed (key=1 became key=2), and its true checksum.
const std::string kAsciiTampered =
    "0x7ec462d\r\n[section]\r\nkey=2\r\n; comment\r\n\r\nname = value \r\n";
// What the tool computes for kAsciiTampered's lines. It differs from the "0x7ec462d" that file
// still carries, which is why verifying it prints SealBroken and exits with 1.
const std::string kAsciiTamperedChecksum = "0x7eceae1";

// Builds a fresh vector on each call. The designated initializers must follow the order in which
// E2eCase declares its fields, and fields left out keep their defaults. Cases in which nothing is
// written give no after list.
std::vector<E2eCase> MakeCases() {
  // A whole run over the default pair: the banner, then hostcfg.ini, then hostcfgu.ini. With no
  // argument this order is fixed, while PartnerGivenFirst shows that naming the twin first seals
  // it first.
  const std::string pairOutput =
      kBanner + Sealed("0x7ec462d", "hostcfg.ini") + Sealed("0xf0f4b6b9", "hostcfgu.ini");
  // The default pair, one file in ASCII and its twin in UTF-8, both where bare names point.
  const std::vector<E2eFile> pair = {{"{bare}/hostcfg.ini", kAscii},
                                     {"{bare}/hostcfgu.ini", kUtf8}};
  // What pair becomes after a seal. Each file's line ends were already or became CRLF, and each
  // encoding is kept.
  const std::vector<E2eFile> pairSealed = {{"{bare}/hostcfg.ini", kAsciiSealed},
                                           {"{bare}/hostcfgu.ini", kUtf8Sealed}};
  // Read once here, as each help case compares with the same text.
  const std::string kUsage = Usage();
  const std::string longDir(247, 'd');  // with "/hostcfg.ini", the longest path there is
  // Grouped by theme. CheckModeReadsOnlyTheFirst puts a directory where the twin would be, so the
  // case fails if check mode opens it. "-silent" is expected to act as check mode. A file that
  // holds no line gives exit code 132 and a message with no line end, and it ends a pair run
  // before the twin. A 300-character name is expected to be cut to 239 characters on Windows and
  // to 231 in the native message. Stale "lic.$$$" and "lic.$$$.77.1" go while "lic.$$$.bak" stays.
  // A name after "--" such as "/V" is opened as a file.
  return {
      // The pair beside the tool.
      {.name = "PairWithoutArguments",
       .args = {},
       .before = pair,
       .exitCode = 0,
       .output = pairOutput,
       .after = pairSealed},
      {.name = "NothingToDo",
       .args = {},
       .before = {},
       .exitCode = 0,
       .output = kBanner,
       .after = {}},
      {.name = "QuietSilencesEverything",
       .args = {"/q"},
       .before = pair,
       .exitCode = 0,
       .output = "",
       .after = pairSealed},
      {.name = "QuietByDashAndLongForm",
       .args = {"-quiet"},
       .before = pair,
       .exitCode = 0,
       .output = "",
       .after = pairSealed},
      {.name = "CheckModeReadsOnlyTheFirst",
       .args = {"/S"},
       .before = {{"{bare}/hostcfg.ini", kAscii}, {"{bare}/hostcfgu.ini/not-a-file", ""}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x7ec462d\n",
       .after = {}},
      {.name = "LaterModeOptionWins",
       .args = {"/S", "-u"},
       .before = pair,
       .exitCode = 0,
       .output = pairOutput,
       .after = pairSealed},
      {.name = "LaterModeOptionWinsCheck",
       .args = {"/U", "-silent"},
       .before = pair,
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x7ec462d\n",
       .after = {}},
      {.name = "PartnerGivenFirst",
       .args = {"hostcfgu.ini"},
       .before = pair,
       .exitCode = 0,
       .output =
           kBanner + Sealed("0xf0f4b6b9", "hostcfgu.ini") + Sealed("0x7ec462d", "hostcfg.ini"),
       .after = pairSealed},
      {.name = "PairInAnotherDirectory",
       .args = {"sub{/}HOSTCFG.INI"},
       .before = {{"work/sub/HOSTCFG.INI", kUtf8}, {"work/sub/hostcfgu.ini", kAnsi}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xee06ab8", "sub{/}HOSTCFG.INI") +
                 Sealed("0x73e3026b", "hostcfgu.ini"),
       .after = {{"work/sub/HOSTCFG.INI", kUtf8SealedAnsi},
                 {"work/sub/hostcfgu.ini", kAnsiSealedUtf8}}},
      {.name = "OnlyTheUtf8TwinPresent",
       .args = {},
       .before = {{"{bare}/hostcfgu.ini", kAnsi}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x73e3026b", "hostcfgu.ini"),
       .after = {{"{bare}/hostcfgu.ini", kAnsiSealedUtf8}}},
      {.name = "NamedPairFileMissing",
       .args = {"hostcfg.ini"},
       .before = {},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file hostcfg.ini, e={e}\n",
       .after = {}},
      {.name = "OptionAloneAndPairMissing",
       .args = {"/U"},
       .before = {},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file hostcfg.ini, e={e}\n",
       .after = {}},
      {.name = "QuietAloneAndPairMissing",
       .args = {"/Q"},
       .before = {},
       .exitCode = 255,
       .output = "",
       .after = {}},
      {.name = "CheckModePairMissing",
       .args = {"/S"},
       .before = {},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file hostcfg.ini, e={e}\n",
       .after = {}},
      {.name = "SecondOfPairMissingIsSkipped",
       .args = {"hostcfg.ini"},
       .before = {{"{bare}/hostcfg.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "hostcfg.ini"),
       .after = {{"{bare}/hostcfg.ini", kAsciiSealed}}},
      {.name = "EmptyPairFileStopsTheRun",
       .args = {},
       .before = {{"{bare}/hostcfg.ini", ""}, {"{bare}/hostcfgu.ini", kUtf8}},
       .exitCode = 132,
       .output = kBanner + "Cannot read hostcfg.ini (132)",
       .after = {}},

      // One named file.
      {.name = "SlashAloneIsIgnored",
       .args = {"/", "x.ini", "/S"},
       .before = {{"{bare}/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x7ec462d\n",
       .after = {}},
      {.name = "CheckModeLeavesTheFile",
       .args = {"/S", "x.ini"},
       .before = {{"{bare}/x.ini", kUtf8}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0xf0f4b6b9\n",
       .after = {}},
      {.name = "OneLineOnly",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "0x99\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x0", "x.ini"),
       .after = {{"{bare}/x.ini", "0x0\r\n"}}},
      {.name = "OneLineOnlyCheck",
       .args = {"/s", "x.ini"},
       .before = {{"{bare}/x.ini", "0x99"}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x0\n",
       .after = {}},
      {.name = "EmptyFile",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", ""}},
       .exitCode = 132,
       .output = kBanner + "Cannot read x.ini (132)",
       .after = {}},
      {.name = "BareMarkIsEmpty",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "\xef\xbb\xbf"}},
       .exitCode = 132,
       .output = kBanner + "Cannot read x.ini (132)",
       .after = {}},
      {.name = "MissingFile",
       .args = {"x.ini"},
       .before = {},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file x.ini, e={e}\n",
       .after = {}},
      // A bare name points beside a Windows tool and into the current
      // directory of a POSIX one; the same name elsewhere is left alone.
      {.name = "BareNameLiesWhereTheBuildSays",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", kAscii}, {"{other}/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {{"{bare}/x.ini", kAsciiSealed}}},
      {.name = "PairIsLookedForWhereBareNamesPoint",
       .args = {},
       .before = {{"{other}/hostcfg.ini", kAscii}, {"{other}/hostcfgu.ini", kUtf8}},
       .exitCode = 0,
       .output = kBanner,
       .after = {}},
      {.name = "RelativePathUsesCurrentDirectory",
       .args = {"sub{/}x.ini"},
       .before = {{"work/sub/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "sub{/}x.ini"),
       .after = {{"work/sub/x.ini", kAsciiSealed}}},
      {.name = "AbsolutePath",
       .args = {"{tool}{/}x.ini", "/S"},
       .before = {{"tool/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x7ec462d\n",
       .after = {}},
      {.name = "PercentInNameIsPrintedAsIs",
       .args = {"a%d%s.ini"},
       .before = {{"{bare}/a%d%s.ini", "x\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x0", "a%d%s.ini"),
       .after = {{"{bare}/a%d%s.ini", "0x0\r\n"}}},

      // Several names: each in turn as if alone, each result line naming its
      // file; the exit code is that of the first file that failed.
      {.name = "EveryNameIsSealed",
       .args = {"a.ini", "b.ini"},
       .before = {{"{bare}/a.ini", kAscii}, {"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 0,
       .output = kBanner + SealedNamed("0x7ec462d", "a.ini") + SealedNamed("0xd64588e9", "b.ini"),
       .after = {{"{bare}/a.ini", kAsciiSealed}, {"{bare}/b.ini", "0xd64588e9\r\nk=v\r\n"}}},
      {.name = "EveryNameIsChecked",
       .args = {"--check", "a.ini", "b.ini"},
       .before = {{"{bare}/a.ini", kAscii}, {"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x7ec462d (a.ini)\nChecksum is: 0xd64588e9 (b.ini)\n",
       .after = {}},
      {.name = "EveryNameIsVerified",
       .args = {"/V", "a.ini", "b.ini"},
       .before = {{"{bare}/a.ini", kAsciiTampered}, {"{bare}/b.ini", kAsciiSealed}},
       .exitCode = 1,
       .output = kBanner + "Checksum is: " + kAsciiTamperedChecksum +
                 " (a.ini)\nSeal does not match: a.ini\nChecksum is: 0x7ec462d (b.ini)\nSeal "
                 "matches: b.ini\n",
       .after = {}},
      {.name = "RunGoesOnPastAFailedName",
       .args = {"missing.ini", "b.ini"},
       .before = {{"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file missing.ini, e={e}\n" +
                 SealedNamed("0xd64588e9", "b.ini"),
       .after = {{"{bare}/b.ini", "0xd64588e9\r\nk=v\r\n"}}},
      // The message that has no line end of its own gets one between files.
      {.name = "FirstFailureGivesTheExitCode",
       .args = {"empty.ini", "missing.ini", "b.ini"},
       .before = {{"{bare}/empty.ini", ""}, {"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 132,
       .output = kBanner +
                 "Cannot read empty.ini (132)\nCannot open input file missing.ini, e={e}\n" +
                 SealedNamed("0xd64588e9", "b.ini"),
       .after = {{"{bare}/b.ini", "0xd64588e9\r\nk=v\r\n"}}},
      {.name = "VerifyMismatchBeforeAFailureGivesOne",
       .args = {"/V", "a.ini", "missing.ini"},
       .before = {{"{bare}/a.ini", kAsciiTampered}},
       .exitCode = 1,
       .output = kBanner + "Checksum is: " + kAsciiTamperedChecksum +
                 " (a.ini)\nSeal does not match: a.ini\nCannot open input file missing.ini, "
                 "e={e}\n",
       .after = {}},
      {.name = "PairAmongSeveralNames",
       .args = {"hostcfg.ini", "b.ini"},
       .before = {{"{bare}/hostcfg.ini", kAscii},
                  {"{bare}/hostcfgu.ini", kUtf8},
                  {"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 0,
       .output = kBanner + SealedNamed("0x7ec462d", "hostcfg.ini") +
                 SealedNamed("0xf0f4b6b9", "hostcfgu.ini") + SealedNamed("0xd64588e9", "b.ini"),
       .after = {{"{bare}/hostcfg.ini", kAsciiSealed},
                 {"{bare}/hostcfgu.ini", kUtf8Sealed},
                 {"{bare}/b.ini", "0xd64588e9\r\nk=v\r\n"}}},
      {.name = "CheckReadsOnlyTheFirstOfAPairAmongNames",
       .args = {"/S", "hostcfgu.ini", "b.ini"},
       .before = {{"{bare}/hostcfgu.ini", kUtf8},
                  {"{bare}/hostcfg.ini/not-a-file", ""},
                  {"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 0,
       .output =
           kBanner + "Checksum is: 0xf0f4b6b9 (hostcfgu.ini)\nChecksum is: 0xd64588e9 (b.ini)\n",
       .after = {}},
      {.name = "SeveralNamesQuietly",
       .args = {"a.ini", "--quiet", "missing.ini", "b.ini"},
       .before = {{"{bare}/a.ini", kAscii}, {"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 255,
       .output = "",
       .after = {{"{bare}/a.ini", kAsciiSealed}, {"{bare}/b.ini", "0xd64588e9\r\nk=v\r\n"}}},
      // A message cut at its buffer keeps its line end: the next starts a line.
      {.name = "CutMessageKeepsItsLineEnd",
       .args = {std::string(300, 'a') + ".ini", "b.ini"},
       .before = {{"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 255,
       .output = kBanner + "Path too long: " + std::string(239, 'a') + "\n" +
                 SealedNamed("0xd64588e9", "b.ini"),
       .after = {{"{bare}/b.ini", "0xd64588e9\r\nk=v\r\n"}},
       .windowsOnly = true},
      // On Linux the same name is the system's to refuse: too long for a file name.
      {.name = "CutMessageKeepsItsLineEndOnLinux",
       .args = {std::string(300, 'a') + ".ini", "b.ini"},
       .before = {{"{bare}/b.ini", "0x1\nk=v\n"}},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file " + std::string(231, 'a') + "\n" +
                 SealedNamed("0xd64588e9", "b.ini"),
       .after = {{"{bare}/b.ini", "0xd64588e9\r\nk=v\r\n"}},
       .nativeOnly = true},

      // Encodings in and out.
      {.name = "AnsiStaysAnsi",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", kAnsi}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x14adb66b", "x.ini"),
       .after = {{"{bare}/x.ini", kAnsiSealed}}},
      {.name = "Utf8BomLosesItsMark",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", kUtf8Bom}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xd36988ff", "x.ini"),
       .after = {{"{bare}/x.ini", kUtf8BomSealed}}},
      {.name = "Utf16LeBomBecomesUtf8",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "\xff\xfe" + Utf16Le(kWideText)}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x4f35b70b", "x.ini"),
       .after = {{"{bare}/x.ini", kWideSealedUtf8}}},
      {.name = "Utf16LeBecomesUtf8",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", Utf16Le(kWideText)}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x4f35b70b", "x.ini"),
       .after = {{"{bare}/x.ini", kWideSealedUtf8}}},
      {.name = "Utf16BeBomBecomesAnsi",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "\xfe\xff" + Utf16Be(kWideText)}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x3f58dfcf", "x.ini"),
       .after = {{"{bare}/x.ini", kWideSealedAnsi}}},
      {.name = "BestFitBlankAndSemicolonCountAsWritten",
       .args = {"x.ini"},
       // U+2003 is written as a blank and U+037E as ";": the sealed file must
       // carry the checksum of the lines it holds, one counted and one a comment.
       .before = {{"{bare}/x.ini",
                   "\xfe\xff" + Utf16Be(u"old\r\n\u2003key=1\r\n\u037ecomment\r\n")}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xac21ebb8", "x.ini"),
       .after = {{"{bare}/x.ini", "0xac21ebb8\r\nkey=1\r\n;comment\r\n"}}},
      {.name = "PairForcesItsEncodings",
       .args = {},
       .before = {{"{bare}/hostcfg.ini", kUtf8},
                  {"{bare}/hostcfgu.ini", "\xff\xfe" + Utf16Le(kWideText)}},
       .exitCode = 0,
       .output =
           kBanner + Sealed("0xee06ab8", "hostcfg.ini") + Sealed("0x4f35b70b", "hostcfgu.ini"),
       .after = {{"{bare}/hostcfg.ini", kUtf8SealedAnsi},
                 {"{bare}/hostcfgu.ini", kWideSealedUtf8}}},
      {.name = "SealedFileResealsToItself",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", kAsciiSealed}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {},
       .errors = ""},

      {.name = "LongLinesStayWhole",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", kLongLines}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xa9cdd2c", "x.ini"),
       .after = {{"{bare}/x.ini", kLongLinesSealed}}},
      {.name = "LongLinesResealToThemselves",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", kLongLinesSealed}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xa9cdd2c", "x.ini"),
       .after = {}},

      // ANSI text is sealed as its own bytes, those the code page leaves
      // unassigned too.
      {.name = "AnsiBytesAreKeptAsTheyAre",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "0x1\r\nk=\x81\x8d\x8f\x90\x9d\xe9\r\n  ;c\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7248693d", "x.ini"),
       .after = {{"{bare}/x.ini", "0x7248693d\r\nk=\x81\x8d\x8f\x90\x9d\xe9\r\n;c\r\n"}}},

      // What cannot be sealed without loss is refused and left alone.
      {.name = "ZeroByteIsRefused",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "first\nk=a\0b\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "ZeroByteIsRefusedInCheckMode",
       .args = {"x.ini", "/S"},
       .before = {{"{bare}/x.ini",
                   "\xef\xbb\xbf"
                   "first\nk=a\0b\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      // Lines that end in CR alone come as one first line, which sealing would
      // drop: refused in every mode.
      {.name = "CrOnlyLineEndsAreRefused",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "0x1\rk=1\rk=2\r"}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: its lines end in CR alone, which would be lost\n",
       .after = {}},
      {.name = "CrOnlyLineEndsAreRefusedInVerifyMode",
       .args = {"/V", "x.ini"},
       .before = {{"{bare}/x.ini", "[s]\rk=1\r"}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: its lines end in CR alone, which would be lost\n",
       .after = {}},
      {.name = "CrOnlyUtf16IsRefusedInCheckMode",
       .args = {"/S", "x.ini"},
       .before = {{"{bare}/x.ini", "\xff\xfe" + Utf16Le(u"0x1\rk=\u4e2d\r")}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: its lines end in CR alone, which would be lost\n",
       .after = {}},
      // A lone CR inside a later line is text of that line, kept and counted.
      {.name = "LoneCrInsideALaterLineIsKept",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "0x1\r\n[s]\rk=1\r\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x11623635", "x.ini"),
       .after = {{"{bare}/x.ini", "0x11623635\r\n[s]\rk=1\r\n"}}},
      {.name = "OddLengthUtf16IsRefused",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "\xff\xfe" + Utf16Le(u"a\r\nb=1") + "c"}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: its UTF-16 text ends in half a character\n",
       .after = {}},
      // A stray zero byte in an 8-bit file does not make it UTF-16: read as
      // units, these would seal to "0x0" alone and to CJK nonsense.
      {.name = "StrayZeroBeforeLineFeedIsRefused",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "0x1\r\n[S]\r\0\nkey=value\r\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "StrayZeroAfterLineFeedIsRefused",
       .args = {"x.ini", "/S"},
       .before = {{"{bare}/x.ini", "0x1\r\n\0[S]\r\nkey=value\r\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "StrayZeroInOddSizedFileIsAZeroCharacter",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "0x1\r\n[S]\0\r\nk=v\r\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "Utf16LeWithoutMarkOfOtherScriptsIsSealed",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini",
                   Utf16Le(u"old\r\n[\u0421]\r\nkey=\u041f\u0440\u0438\r\n; \u4e2d\r\n")}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xdd7a09ca", "x.ini"),
       .after =
           {{"{bare}/x.ini",
             "0xdd7a09ca\r\n[\xd0\xa1]\r\nkey=\xd0\x9f\xd1\x80\xd0\xb8\r\n; \xe4\xb8\xad\r\n"}}},
      {.name = "IllFormedUtf8IsRefused",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini",
                   "first\nk=\xc0\xaf\n"}},  // overlong: sniffed as UTF-8, not decodable
       .exitCode = 255,
       .output = kBanner +
                 "Cannot read x.ini: it holds text that is not valid in its encoding, which would "
                 "be lost\n",
       .after = {}},
      // Whatever else a file holds further on, a first line ending in CR alone
      // is what it is refused for.
      {.name = "CrOnlyFirstLineIsReportedBeforeAZeroByte",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "0x1\rk=1\nk=a\0b\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: its lines end in CR alone, which would be lost\n",
       .after = {}},
      {.name = "CrOnlyFirstLineIsReportedBeforeIllFormedUtf8",
       .args = {"/S", "x.ini"},
       .before = {{"{bare}/x.ini", "0x1\rk=\xc3\xa9\nk=\xed\xa0\x80\n"}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: its lines end in CR alone, which would be lost\n",
       .after = {}},
      {.name = "LoneSurrogateIsRefused",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "\xff\xfe" + Utf16Le(u"a\r\nb=\xd800\r\n")}},
       .exitCode = 255,
       .output = kBanner +
                 "Cannot read x.ini: it holds text that is not valid in its encoding, which would "
                 "be lost\n",
       .after = {}},
      {.name = "ArgumentNotUtf8IsSealedAsGiven",
       .args = {"x\xff.ini"},
       .before = {{"{bare}/x\xff.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x\xff.ini"),
       .after = {{"{bare}/x\xff.ini", kAsciiSealed}},
       .nativeOnly = true,
       .errors = ""},
      {.name = "Utf16UnitsHoldingControlBytesSurvive",
       .args = {"x.ini"},
       // U+041A holds 0x1A, U+0D0A and U+0A0D hold 0x0D and 0x0A, U+0A00 a 0x0A at an odd offset
       .before =
           {{"{bare}/x.ini",
             "\xff\xfe" +
                 Utf16Le(u"old\r\n[s]\r\nk=\u041a\u0d0a\u0a0d\u1a1a\u0a00\u001a\r\nz\u0a0d\r\n")}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x1e9303a", "x.ini"),
       .after = {{"{bare}/x.ini",
                  "0x1e9303a\r\n[s]\r\nk="
                  "\xd0\x9a\xe0\xb4\x8a\xe0\xa8\x8d\xe1\xa8\x9a\xe0\xa8\x80\x1a\r\n"
                  "z\xe0\xa8\x8d\r\n"}}},
      {.name = "DirectoryIsRefused",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini/inner", ""}},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file x.ini: not a regular file\n",
       .after = {}},
      {.name = "TemporaryFileIsRefused",
       .args = {"{tool}{/}lic.$$$"},
       .before = {{"tool/lic.$$$", kAscii}},
       .exitCode = 255,
       .output = kBanner + "Cannot seal {tool}{/}lic.$$$: it is the tool's temporary file\n",
       .after = {}},
      // The temporary file lies beside the input on Linux, and beside the tool
      // on Windows unless the tool's directory cannot take it: a file of its
      // name is refused there too.
      {.name = "TemporaryNameIsRefusedBesideTheInput",
       .args = {".{/}lic.$$$"},
       .before = {{"work/lic.$$$", kAscii}},
       .exitCode = 255,
       .output = kBanner + "Cannot seal .{/}lic.$$$: it is the tool's temporary file\n",
       .after = {}},
      // Stale temporary files do not stop a run. Where the temporary file is
      // written (beside the input on Linux, the tool on Windows), those a
      // killed run left are removed; elsewhere they stay.
      {.name = "StaleTemporaryFileWhereTheSealIsWrittenGoes",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", kAscii},
                  {"{bare}/lic.$$$", "stale"},
                  {"{bare}/lic.$$$.77.1", "stale"},
                  {"{other}/lic.$$$", "stale"},
                  {"{bare}/lic.$$$.bak", "kept"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {{"{bare}/x.ini", kAsciiSealed}},
       .removed = {"{bare}/lic.$$$", "{bare}/lic.$$$.77.1"}},
      {.name = "PathTooLong",
       .args = {std::string(300, 'a') + ".ini"},
       .before = {},
       .exitCode = 255,
       .output = kBanner + "Path too long: " + std::string(239, 'a') + "\n",
       .after = {},
       .windowsOnly = true},

      // Help and version come instead of a run, whatever else is given.
      {.name = "HelpBySlashQuestionMark",
       .args = {"/?"},
       .before = pair,
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "HelpByDashQuestionMark",
       .args = {"-?"},
       .before = pair,
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "HelpByDashH",
       .args = {"-h"},
       .before = pair,
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "HelpByDoubleDash",
       .args = {"--help"},
       .before = pair,
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "HelpByLongForm",
       .args = {"-Help"},
       .before = pair,
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "HelpAnywhereOpensNoFile",
       .args = {"/S", "missing.ini", "/?"},
       .before = {},
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "HelpPrintsDespiteQuiet",
       .args = {"/Q", "-h"},
       .before = pair,
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "HelpBeforeVersion",
       .args = {"--version", "--help"},
       .before = pair,
       .exitCode = 0,
       .output = kUsage,
       .after = {}},
      {.name = "Version",
       .args = {"--version"},
       .before = pair,
       .exitCode = 0,
       .output = kVersion,
       .after = {}},
      {.name = "VersionPrintsDespiteQuietAndOpensNoFile",
       .args = {"-q", "missing.ini", "--version"},
       .before = {},
       .exitCode = 0,
       .output = kVersion,
       .after = {}},

      // An option the tool does not know ends the run before it starts: nothing
      // printed on standard output, no file opened.
      {.name = "UnknownLetterIsAUsageError",
       .args = {"-c", "app.ini"},
       .before = {{"{bare}/app.ini", kAscii}},
       .exitCode = 2,
       .output = "",
       .after = {},
       .errors = UnknownOption("-c")},
      {.name = "UnknownSlashLetterIsAUsageError",
       .args = {"app.ini", "/x"},
       .before = {{"{bare}/app.ini", kAscii}},
       .exitCode = 2,
       .output = "",
       .after = {},
       .errors = UnknownOption("/x")},
      {.name = "UnknownLongOptionIsAUsageError",
       .args = {"--force", "app.ini"},
       .before = {{"{bare}/app.ini", kAscii}},
       .exitCode = 2,
       .output = "",
       .after = {},
       .errors = UnknownOption("--force")},
      // After "--" every argument is a name, whatever it starts with.
      {.name = "DoubleDashEndsTheOptions",
       .args = {"/S", "--", "-u.ini", "/V"},
       .before = {{"{bare}/-u.ini", kAscii}},
       .exitCode = 255,
       .output = kBanner + "Checksum is: 0x7ec462d (-u.ini)\nCannot open input file /V, e={e}\n",
       .after = {}},
      {.name = "UnknownOptionUnderQuietTellsByExitCode",
       .args = {"/Q", "-x", "app.ini"},
       .before = {{"{bare}/app.ini", kAscii}},
       .exitCode = 2,
       .output = "",
       .after = {},
       .errors = ""},
      {.name = "HelpWinsOverAnUnknownOption",
       .args = {"-c", "/?"},
       .before = {},
       .exitCode = 0,
       .output = kUsage,
       .after = {}},

      // The GNU spellings of the options.
      {.name = "CheckByLongOption",
       .args = {"--check", "x.ini"},
       .before = {{"{bare}/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x7ec462d\n",
       .after = {}},
      {.name = "VerifyByLongOption",
       .args = {"x.ini", "--verify"},
       .before = {{"{bare}/x.ini", kAsciiTampered}},
       .exitCode = 1,
       .output = kBanner + SealBroken(kAsciiTamperedChecksum, "x.ini"),
       .after = {}},
      {.name = "UpdateByLongOptionWinsAsTheLater",
       .args = {"--verify", "--update", "x.ini"},
       .before = {{"{bare}/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {{"{bare}/x.ini", kAsciiSealed}}},
      {.name = "QuietByLongOption",
       .args = {"--quiet", "x.ini"},
       .before = {{"{bare}/x.ini", kAscii}},
       .exitCode = 0,
       .output = "",
       .after = {{"{bare}/x.ini", kAsciiSealed}}},

      // The first line of a file never sealed is replaced, and a note on
      // standard error says so; standard output stays as it always was.
      {.name = "FirstLineThatIsNoChecksumIsNoted",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "[server]\nport=80\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xbbf87742", "x.ini"),
       .after = {{"{bare}/x.ini", "0xbbf87742\r\nport=80\r\n"}},
       .errors = "Note: the first line of x.ini is no checksum and was replaced: [server]\n"},
      {.name = "NotedFirstLineIsCutAndControlsShownAsQuestionMarks",
       .args = {"x.ini"},
       .before = {{"{bare}/x.ini", "\x1b[31m" + Repeat("abcdefghij", 5) + "\nk=1\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xd6cb88e9", "x.ini"),
       .after = {{"{bare}/x.ini", "0xd6cb88e9\r\nk=1\r\n"}},
       .errors = "Note: the first line of x.ini is no checksum and was replaced: ?[31m" +
                 Repeat("abcdefghij", 3) + "abcde...\n"},
      {.name = "QuietSilencesTheNote",
       .args = {"-q", "x.ini"},
       .before = {{"{bare}/x.ini", "[server]\nport=80\n"}},
       .exitCode = 0,
       .output = "",
       .after = {{"{bare}/x.ini", "0xbbf87742\r\nport=80\r\n"}},
       .errors = ""},
      {.name = "CheckModeDropsNothingAndNotesNothing",
       .args = {"/S", "x.ini"},
       .before = {{"{bare}/x.ini", "[server]\nport=80\n"}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0xbbf87742\n",
       .after = {},
       .errors = ""},

      // Verify mode: the checksum against the first line, nothing written.
      {.name = "VerifyFreshSeal",
       .args = {"/V", "x.ini"},
       .before = {{"{bare}/x.ini", kAsciiSealed}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "VerifyOneByteChanged",
       .args = {"x.ini", "-v"},
       .before = {{"{bare}/x.ini", kAsciiTampered}},
       .exitCode = 1,
       .output = kBanner + SealBroken(kAsciiTamperedChecksum, "x.ini"),
       .after = {}},
      {.name = "VerifyUnsealedFile",
       .args = {"/V", "x.ini"},
       .before = {{"{bare}/x.ini", kAscii}},
       .exitCode = 1,
       .output = kBanner + SealBroken("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "VerifyFirstLineIsNoChecksum",
       .args = {"/V", "x.ini"},
       .before = {{"{bare}/x.ini", "[section]\nkey=1\n"}},
       .exitCode = 1,
       .output = kBanner +
                 "Checksum is: 0xac21ebb8\nSeal does not match: x.ini (its first line is no "
                 "checksum)\n",
       .after = {}},
      {.name = "VerifyTakesCaseBlanksAndLeadingZeros",
       .args = {"/V", "x.ini"},
       .before = {{"{bare}/x.ini",
                   " \t0X07EC462D \t" + kAsciiSealed.substr(kAsciiSealed.find('\r'))}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "VerifyUtf16AsSealingReadsIt",
       .args = {"/V", "x.ini"},
       .before = {{"{bare}/x.ini",
                   "\xff\xfe" + Utf16Le(u" 0X4F35B70B\t\r\n[s]\r\nk=\u4e2d\u00e9\r\n")}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0x4f35b70b", "x.ini"),
       .after = {}},
      {.name = "VerifyPair",
       .args = {"/V"},
       .before = pairSealed,
       .exitCode = 0,
       .output = kBanner + SealMatches("0x7ec462d", "hostcfg.ini") +
                 SealMatches("0xf0f4b6b9", "hostcfgu.ini"),
       .after = {}},
      {.name = "VerifyPairGoesOnPastABrokenSeal",
       .args = {"-V"},
       .before = {{"{bare}/hostcfg.ini", kAsciiTampered}, {"{bare}/hostcfgu.ini", kUtf8Sealed}},
       .exitCode = 1,
       .output = kBanner + SealBroken(kAsciiTamperedChecksum, "hostcfg.ini") +
                 SealMatches("0xf0f4b6b9", "hostcfgu.ini"),
       .after = {}},
      {.name = "VerifyPairPartnerMissing",
       .args = {"/V", "hostcfgu.ini"},
       .before = {{"{bare}/hostcfgu.ini", kUtf8Sealed}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0xf0f4b6b9", "hostcfgu.ini") +
                 "Not verified: hostcfg.ini cannot be opened, e={e}\n",
       .after = {}},
      {.name = "VerifyPairFirstMissing",
       .args = {"/V"},
       .before = {{"{bare}/hostcfgu.ini", kUtf8Sealed}},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file hostcfg.ini, e={e}\n",
       .after = {}},
      {.name = "VerifyQuietTellsByExitCode",
       .args = {"/Q", "/V", "x.ini"},
       .before = {{"{bare}/x.ini", kAscii}},
       .exitCode = 1,
       .output = "",
       .after = {}},
      {.name = "VerifyEmptyFile",
       .args = {"/V", "x.ini"},
       .before = {{"{bare}/x.ini", ""}},
       .exitCode = 132,
       .output = kBanner + "Cannot read x.ini (132)",
       .after = {}},
      {.name = "LaterModeOptionWinsVerify",
       .args = {"/V", "/S", "-verify", "x.ini"},
       .before = {{"{bare}/x.ini", kAsciiSealed}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "LaterModeOptionWinsOverVerify",
       .args = {"/V", "-u", "x.ini"},
       .before = {{"{bare}/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {{"{bare}/x.ini", kAsciiSealed}}},
  };
}

}  // namespace

// The function-local static is built on the first call, once even if threads race. Every later
// call returns a reference to that same vector, valid until the program ends. Because Usage reads
// TestedTool() while the vector is built, the help text is fixed by the build known at that first
// call.
const std::vector<E2eCase>& E2eCases() {
  static const std::vector<E2eCase> cases = MakeCases();
  return cases;
}
