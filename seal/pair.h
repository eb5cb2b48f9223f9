// The pair: "hostcfg.ini" and its UTF-8 twin "hostcfgu.ini". Their names force
// the encoding they are sealed in, and naming one seals both.
#pragma once

#include <optional>
#include <string_view>

#include "textfile/text_encoding.h"

inline constexpr std::u16string_view kPairName = u"hostcfg.ini";
inline constexpr std::u16string_view kPairUtf8Name = u"hostcfgu.ini";

// Upper-cases a to z only, as the pair's names and option letters are compared.
char16_t AsciiUpper(char16_t c);

// Whether a file's own name is one of the pair's, in any case.
bool IsPairName(std::u16string_view name);

// The other file of the pair for one of its names; empty for any other name.
std::u16string_view PartnerName(std::u16string_view name);

// The encoding a pair name forces on its file; nothing for any other name.
std::optional<TextEncoding> ForcedEncodingFor(std::u16string_view name);

// The encoding the file named name, read as sniffed, is sealed in: the pair's
// forced one, else its own kind with UTF-8 for every UTF-8 and little-endian
// UTF-16 file and the ANSI code page for big-endian UTF-16.
TextEncoding OutputKindFor(TextEncoding sniffed, std::u16string_view name);
