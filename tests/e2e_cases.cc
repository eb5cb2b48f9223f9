#include "tests/e2e_cases.h"

#include "tests/utf16.h"

#ifndef INISEAL_VERSION
#error "INISEAL_VERSION must name the project version"
#endif

namespace {

using namespace std::string_literals;

const std::string kBanner = "Generate checksum for .INI file\n";

// Inputs, and what tools/seal_model.py says their sealed forms are.
const std::string kAscii = "0x1234\n  [section]\nkey=1\n; comment\n\n\tname = value \n";
const std::string kAsciiSealed =
    "0x7ec462d\r\n[section]\r\nkey=1\r\n; comment\r\n\r\nname = value \r\n";
const std::string kUtf8 = "0xdead\r\n[s]\r\nk=caf\xc3\xa9\r\n";
const std::string kUtf8Sealed = "0xf0f4b6b9\r\n[s]\r\nk=caf\xc3\xa9\r\n";
const std::string kUtf8SealedAnsi = "0xee06ab8\r\n[s]\r\nk=caf\xe9\r\n";
const std::string kAnsi = "old\r\nk=caf\xe9\r\n";
const std::string kAnsiSealed = "0x14adb66b\r\nk=caf\xe9\r\n";
const std::string kAnsiSealedUtf8 = "0x73e3026b\r\nk=caf\xc3\xa9\r\n";
const std::u16string kWideText = u"old\r\n[s]\r\nk=\u4e2d\u00e9\r\n";
const std::string kWideSealedUtf8 = "0x4f35b70b\r\n[s]\r\nk=\xe4\xb8\xad\xc3\xa9\r\n";
const std::string kWideSealedAnsi = "0x3f58dfcf\r\n[s]\r\nk=?\xe9\r\n";
const std::string kUtf8Bom = "\xef\xbb\xbfold\n k=\xe2\x82\xac\n";
const std::string kUtf8BomSealed = "0xd36988ff\r\nk=\xe2\x82\xac\r\n";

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
const std::string kLongLinesSealed =
    "0xa9cdd2c\r\nk=" + std::string(70000, 'x') + "\r\nv=" + Repeat("\xe2\x82\xac", 5000) + "\r\n";

std::string Sealed(const std::string& checksum, const std::string& shownName) {
  return "Checksum is: " + checksum + "\nOutput is in file: " + shownName + "\n";
}

std::string SealMatches(const std::string& checksum, const std::string& shownName) {
  return "Checksum is: " + checksum + "\nSeal matches: " + shownName + "\n";
}

std::string SealBroken(const std::string& checksum, const std::string& shownName) {
  return "Checksum is: " + checksum + "\nSeal does not match: " + shownName + "\n";
}

// The usage text itself is the help's business; what counts is that it comes
// instead of a run.
const std::string kUsage = "Usage: iniseal [/Q] [/S | /U | /V] [file]\n{...}";
const std::string kVersion = "iniseal " INISEAL_VERSION " (built {date})\n";

// kAsciiSealed with one byte changed (key=1 became key=2), and its true checksum.
const std::string kAsciiTampered =
    "0x7ec462d\r\n[section]\r\nkey=2\r\n; comment\r\n\r\nname = value \r\n";
const std::string kAsciiTamperedChecksum = "0x7eceae1";

std::vector<E2eCase> MakeCases() {
  const std::string pairOutput =
      kBanner + Sealed("0x7ec462d", "hostcfg.ini") + Sealed("0xf0f4b6b9", "hostcfgu.ini");
  const std::vector<E2eFile> pair = {{"tool/hostcfg.ini", kAscii}, {"tool/hostcfgu.ini", kUtf8}};
  const std::vector<E2eFile> pairSealed = {{"tool/hostcfg.ini", kAsciiSealed},
                                           {"tool/hostcfgu.ini", kUtf8Sealed}};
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
       .before = {{"tool/hostcfg.ini", kAscii}, {"tool/hostcfgu.ini/not-a-file", ""}},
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
       .before = {{"tool/hostcfgu.ini", kAnsi}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x73e3026b", "hostcfgu.ini"),
       .after = {{"tool/hostcfgu.ini", kAnsiSealedUtf8}}},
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
       .before = {{"tool/hostcfg.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "hostcfg.ini"),
       .after = {{"tool/hostcfg.ini", kAsciiSealed}}},
      {.name = "EmptyPairFileStopsTheRun",
       .args = {},
       .before = {{"tool/hostcfg.ini", ""}, {"tool/hostcfgu.ini", kUtf8}},
       .exitCode = 132,
       .output = kBanner + "Cannot read hostcfg.ini (132)",
       .after = {}},

      // One named file.
      {.name = "LastNameWins",
       .args = {"a.ini", "b.ini"},
       .before = {{"tool/a.ini", kAscii}, {"tool/b.ini", "0x1\nk=v\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xd64588e9", "b.ini"),
       .after = {{"tool/b.ini", "0xd64588e9\r\nk=v\r\n"}}},
      {.name = "SlashAndDashAloneAreIgnored",
       .args = {"/", "-", "x.ini", "/S"},
       .before = {{"tool/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x7ec462d\n",
       .after = {}},
      {.name = "CheckModeLeavesTheFile",
       .args = {"/S", "x.ini"},
       .before = {{"tool/x.ini", kUtf8}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0xf0f4b6b9\n",
       .after = {}},
      {.name = "OneLineOnly",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "0x99\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x0", "x.ini"),
       .after = {{"tool/x.ini", "0x0\r\n"}}},
      {.name = "OneLineOnlyCheck",
       .args = {"/s", "x.ini"},
       .before = {{"tool/x.ini", "0x99"}},
       .exitCode = 0,
       .output = kBanner + "Checksum is: 0x0\n",
       .after = {}},
      {.name = "EmptyFile",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", ""}},
       .exitCode = 132,
       .output = kBanner + "Cannot read x.ini (132)",
       .after = {}},
      {.name = "BareMarkIsEmpty",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "\xef\xbb\xbf"}},
       .exitCode = 132,
       .output = kBanner + "Cannot read x.ini (132)",
       .after = {}},
      {.name = "MissingFile",
       .args = {"x.ini"},
       .before = {},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file x.ini, e={e}\n",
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
       .before = {{"tool/a%d%s.ini", "x\n"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x0", "a%d%s.ini"),
       .after = {{"tool/a%d%s.ini", "0x0\r\n"}}},

      // Encodings in and out.
      {.name = "AnsiStaysAnsi",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", kAnsi}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x14adb66b", "x.ini"),
       .after = {{"tool/x.ini", kAnsiSealed}}},
      {.name = "Utf8BomLosesItsMark",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", kUtf8Bom}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xd36988ff", "x.ini"),
       .after = {{"tool/x.ini", kUtf8BomSealed}}},
      {.name = "Utf16LeBomBecomesUtf8",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "\xff\xfe" + Utf16Le(kWideText)}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x4f35b70b", "x.ini"),
       .after = {{"tool/x.ini", kWideSealedUtf8}}},
      {.name = "Utf16LeBecomesUtf8",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", Utf16Le(kWideText)}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x4f35b70b", "x.ini"),
       .after = {{"tool/x.ini", kWideSealedUtf8}}},
      {.name = "Utf16BeBomBecomesAnsi",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "\xfe\xff" + Utf16Be(kWideText)}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x3f58dfcf", "x.ini"),
       .after = {{"tool/x.ini", kWideSealedAnsi}}},
      {.name = "BestFitBlankAndSemicolonCountAsWritten",
       .args = {"x.ini"},
       // U+2003 is written as a blank and U+037E as ";": the sealed file must
       // carry the checksum of the lines it holds, one counted and one a comment.
       .before = {{"tool/x.ini", "\xfe\xff" + Utf16Be(u"old\r\n\u2003key=1\r\n\u037ecomment\r\n")}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xac21ebb8", "x.ini"),
       .after = {{"tool/x.ini", "0xac21ebb8\r\nkey=1\r\n;comment\r\n"}}},
      {.name = "PairForcesItsEncodings",
       .args = {},
       .before = {{"tool/hostcfg.ini", kUtf8},
                  {"tool/hostcfgu.ini", "\xff\xfe" + Utf16Le(kWideText)}},
       .exitCode = 0,
       .output =
           kBanner + Sealed("0xee06ab8", "hostcfg.ini") + Sealed("0x4f35b70b", "hostcfgu.ini"),
       .after = {{"tool/hostcfg.ini", kUtf8SealedAnsi}, {"tool/hostcfgu.ini", kWideSealedUtf8}}},
      {.name = "SealedFileResealsToItself",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", kAsciiSealed}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {}},

      {.name = "LongLinesStayWhole",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", kLongLines}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xa9cdd2c", "x.ini"),
       .after = {{"tool/x.ini", kLongLinesSealed}}},
      {.name = "LongLinesResealToThemselves",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", kLongLinesSealed}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xa9cdd2c", "x.ini"),
       .after = {}},

      // What cannot be sealed without loss is refused and left alone.
      {.name = "ZeroByteIsRefused",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "first\nk=a\0b\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "ZeroByteIsRefusedInCheckMode",
       .args = {"x.ini", "/S"},
       .before = {{"tool/x.ini",
                   "\xef\xbb\xbf"
                   "first\nk=a\0b\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "OddLengthUtf16IsRefused",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "\xff\xfe" + Utf16Le(u"a\r\nb=1") + "c"}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: its UTF-16 text ends in half a character\n",
       .after = {}},
      // A stray zero byte in an 8-bit file does not make it UTF-16: read as
      // units, these would seal to "0x0" alone and to CJK nonsense.
      {.name = "StrayZeroBeforeLineFeedIsRefused",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "0x1\r\n[S]\r\0\nkey=value\r\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "StrayZeroAfterLineFeedIsRefused",
       .args = {"x.ini", "/S"},
       .before = {{"tool/x.ini", "0x1\r\n\0[S]\r\nkey=value\r\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "StrayZeroInOddSizedFileIsAZeroCharacter",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "0x1\r\n[S]\0\r\nk=v\r\n"s}},
       .exitCode = 255,
       .output = kBanner + "Cannot read x.ini: it holds a zero character, which would be lost\n",
       .after = {}},
      {.name = "Utf16LeWithoutMarkOfOtherScriptsIsSealed",
       .args = {"x.ini"},
       .before = {{"tool/x.ini",
                   Utf16Le(u"old\r\n[\u0421]\r\nkey=\u041f\u0440\u0438\r\n; \u4e2d\r\n")}},
       .exitCode = 0,
       .output = kBanner + Sealed("0xdd7a09ca", "x.ini"),
       .after =
           {{"tool/x.ini",
             "0xdd7a09ca\r\n[\xd0\xa1]\r\nkey=\xd0\x9f\xd1\x80\xd0\xb8\r\n; \xe4\xb8\xad\r\n"}}},
      {.name = "IllFormedUtf8IsRefused",
       .args = {"x.ini"},
       .before = {{"tool/x.ini",
                   "first\nk=\xc0\xaf\n"}},  // overlong: sniffed as UTF-8, not decodable
       .exitCode = 255,
       .output = kBanner +
                 "Cannot read x.ini: it holds text that is not valid in its encoding, which would "
                 "be lost\n",
       .after = {}},
      {.name = "LoneSurrogateIsRefused",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", "\xff\xfe" + Utf16Le(u"a\r\nb=\xd800\r\n")}},
       .exitCode = 255,
       .output = kBanner +
                 "Cannot read x.ini: it holds text that is not valid in its encoding, which would "
                 "be lost\n",
       .after = {}},
      {.name = "ArgumentNotUtf8IsRefused",
       .args = {"x\xff.ini"},
       .before = {{"tool/x\xff.ini", kAscii}},
       .exitCode = 255,
       .output = "",
       .after = {},
       .nativeOnly = true},
      {.name = "Utf16UnitsHoldingControlBytesSurvive",
       .args = {"x.ini"},
       // U+041A holds 0x1A, U+0D0A and U+0A0D hold 0x0D and 0x0A, U+0A00 a 0x0A at an odd offset
       .before =
           {{"tool/x.ini",
             "\xff\xfe" +
                 Utf16Le(u"old\r\n[s]\r\nk=\u041a\u0d0a\u0a0d\u1a1a\u0a00\u001a\r\nz\u0a0d\r\n")}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x1e9303a", "x.ini"),
       .after = {{"tool/x.ini",
                  "0x1e9303a\r\n[s]\r\nk="
                  "\xd0\x9a\xe0\xb4\x8a\xe0\xa8\x8d\xe1\xa8\x9a\xe0\xa8\x80\x1a\r\n"
                  "z\xe0\xa8\x8d\r\n"}}},
      {.name = "DirectoryIsRefused",
       .args = {"x.ini"},
       .before = {{"tool/x.ini/inner", ""}},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file x.ini: not a regular file\n",
       .after = {}},
      {.name = "TemporaryFileIsRefused",
       .args = {"lic.$$$"},
       .before = {{"tool/lic.$$$", kAscii}},
       .exitCode = 255,
       .output = kBanner + "Cannot seal lic.$$$: it is the tool's temporary file\n",
       .after = {}},
      {.name = "StaleTemporaryFileDoesNotStopARun",
       .args = {"x.ini"},
       .before = {{"tool/x.ini", kAscii}, {"tool/lic.$$$", "stale"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {{"tool/x.ini", kAsciiSealed}}},
      // The temporary file lies beside the input on Linux, and beside the tool
      // on Windows unless the tool's directory cannot take it: a stale one
      // beside the input stays, and a file of its name is refused there too.
      {.name = "TemporaryNameIsRefusedBesideTheInput",
       .args = {".{/}lic.$$$"},
       .before = {{"work/lic.$$$", kAscii}},
       .exitCode = 255,
       .output = kBanner + "Cannot seal .{/}lic.$$$: it is the tool's temporary file\n",
       .after = {}},
      {.name = "StaleTemporaryFileBesideTheInputStays",
       .args = {".{/}x.ini"},
       .before = {{"work/x.ini", kAscii}, {"work/lic.$$$", "stale"}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", ".{/}x.ini"),
       .after = {{"work/x.ini", kAsciiSealed}}},
      {.name = "PathTooLong",
       .args = {std::string(300, 'a') + ".ini"},
       .before = {},
       .exitCode = 255,
       .output = kBanner + "Path too long: " + std::string(300, 'a').substr(0, 255 - 15),
       .after = {}},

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

      // Verify mode: the checksum against the first line, nothing written.
      {.name = "VerifyFreshSeal",
       .args = {"/V", "x.ini"},
       .before = {{"tool/x.ini", kAsciiSealed}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "VerifyOneByteChanged",
       .args = {"x.ini", "-v"},
       .before = {{"tool/x.ini", kAsciiTampered}},
       .exitCode = 1,
       .output = kBanner + SealBroken(kAsciiTamperedChecksum, "x.ini"),
       .after = {}},
      {.name = "VerifyUnsealedFile",
       .args = {"/V", "x.ini"},
       .before = {{"tool/x.ini", kAscii}},
       .exitCode = 1,
       .output = kBanner + SealBroken("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "VerifyFirstLineIsNoChecksum",
       .args = {"/V", "x.ini"},
       .before = {{"tool/x.ini", "[section]\nkey=1\n"}},
       .exitCode = 1,
       .output = kBanner +
                 "Checksum is: 0xac21ebb8\nSeal does not match: x.ini (its first line is no "
                 "checksum)\n",
       .after = {}},
      {.name = "VerifyTakesCaseBlanksAndLeadingZeros",
       .args = {"/V", "x.ini"},
       .before = {{"tool/x.ini",
                   " \t0X07EC462D \t" + kAsciiSealed.substr(kAsciiSealed.find('\r'))}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "VerifyUtf16AsSealingReadsIt",
       .args = {"/V", "x.ini"},
       .before = {{"tool/x.ini",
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
       .before = {{"tool/hostcfg.ini", kAsciiTampered}, {"tool/hostcfgu.ini", kUtf8Sealed}},
       .exitCode = 1,
       .output = kBanner + SealBroken(kAsciiTamperedChecksum, "hostcfg.ini") +
                 SealMatches("0xf0f4b6b9", "hostcfgu.ini"),
       .after = {}},
      {.name = "VerifyPairPartnerMissing",
       .args = {"/V", "hostcfgu.ini"},
       .before = {{"tool/hostcfgu.ini", kUtf8Sealed}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0xf0f4b6b9", "hostcfgu.ini") +
                 "Not verified: hostcfg.ini cannot be opened, e={e}\n",
       .after = {}},
      {.name = "VerifyPairFirstMissing",
       .args = {"/V"},
       .before = {{"tool/hostcfgu.ini", kUtf8Sealed}},
       .exitCode = 255,
       .output = kBanner + "Cannot open input file hostcfg.ini, e={e}\n",
       .after = {}},
      {.name = "VerifyQuietTellsByExitCode",
       .args = {"/Q", "/V", "x.ini"},
       .before = {{"tool/x.ini", kAscii}},
       .exitCode = 1,
       .output = "",
       .after = {}},
      {.name = "VerifyEmptyFile",
       .args = {"/V", "x.ini"},
       .before = {{"tool/x.ini", ""}},
       .exitCode = 132,
       .output = kBanner + "Cannot read x.ini (132)",
       .after = {}},
      {.name = "LaterModeOptionWinsVerify",
       .args = {"/V", "/S", "-verify", "x.ini"},
       .before = {{"tool/x.ini", kAsciiSealed}},
       .exitCode = 0,
       .output = kBanner + SealMatches("0x7ec462d", "x.ini"),
       .after = {}},
      {.name = "LaterModeOptionWinsOverVerify",
       .args = {"/V", "-u", "x.ini"},
       .before = {{"tool/x.ini", kAscii}},
       .exitCode = 0,
       .output = kBanner + Sealed("0x7ec462d", "x.ini"),
       .after = {{"tool/x.ini", kAsciiSealed}}},
  };
}

}  // namespace

const std::vector<E2eCase>& E2eCases() {
  static const std::vector<E2eCase> cases = MakeCases();
  return cases;
}
