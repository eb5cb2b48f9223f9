#include "app/options.h"

#include "platform/paths.h"

namespace {

bool IsOption(std::u16string_view arg) {
  if (arg.empty() || (arg[0] != u'/' && arg[0] != u'-'))
    return false;
  // Where "/" begins absolute paths, only "/X" is an option.
  return !(arg[0] == u'/' && platform::kSlashStartsPaths && arg.size() > 2);
}

// An option's letter: its second character by its low 8 bits, upper-cased.
char16_t OptionLetter(std::u16string_view arg) {
  return arg.size() < 2 ? 0 : AsciiUpper(arg[1] & 0xFF);
}

// The GNU spellings, taken only whole.
struct LongOption {
  std::u16string_view text;
  ArgumentKind kind;
};
constexpr LongOption kLongOptions[] = {
    {u"--help", ArgumentKind::Help},     {u"--version", ArgumentKind::Version},
    {u"--check", ArgumentKind::Check},   {u"--update", ArgumentKind::Update},
    {u"--verify", ArgumentKind::Verify}, {u"--quiet", ArgumentKind::Quiet},
};

}  // namespace

char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - u'a' + u'A' : c;
}

ArgumentKind KindOf(std::u16string_view arg) {
  if (!IsOption(arg))
    return ArgumentKind::Name;
  if (arg.starts_with(u"--")) {
    for (const LongOption& option : kLongOptions) {
      if (arg == option.text)
        return option.kind;
    }
    return ArgumentKind::Unknown;
  }
  // Only the letter counts: "-quiet" is "/Q", "-help" is "/H".
  switch (OptionLetter(arg)) {
    case 0:
      return ArgumentKind::Ignored;
    case u'Q':
      return ArgumentKind::Quiet;
    case u'S':
      return ArgumentKind::Check;
    case u'U':
      return ArgumentKind::Update;
    case u'V':
      return ArgumentKind::Verify;
    case u'?':
    case u'H':
      return ArgumentKind::Help;
    default:
      return ArgumentKind::Unknown;
  }
}

// The first argument of the kind; null when there is none.
const std::u16string* FirstOfKind(const std::vector<std::u16string>& args, ArgumentKind kind) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (KindOf(args[i]) == kind)
      return &args[i];
  }
  return nullptr;
}

bool IsQuietOption(std::u16string_view arg) {
  return KindOf(arg) == ArgumentKind::Quiet;
}
