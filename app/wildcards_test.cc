/*
 * Checks the wildcard matcher against a table of patterns, checks that only a name's last part can
 * hold a pattern, and checks that expansion yields nothing on builds where the shell expands.
 */
#include "app/wildcards.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace {

TEST(Wildcards, MatchAsWindowsPatternsDo) {
  struct Case {
    std::u16string_view pattern;
    std::u16string_view name;
    bool matches;
  };
  // Among the cases, "*" may stand for no characters (".INI"), while "?" needs exactly one
  // character.
  const Case cases[] = {
      {u"*.INI", u"A.INI", true},
      {u"*.INI", u".INI", true},
      {u"*.INI", u"A.INIX", false},
      {u"*.INI", u"A.INI.BAK", false},
      {u"A*B*C", u"AXXBYBYC", true},  // the last "*" backs up more than once
      {u"A*B*C", u"AXXBYBYCD", false},
      {u"?.INI", u"A.INI", true},
      {u"?.INI", u".INI", false},
      {u"?.INI", u"AB.INI", false},
      {u"**", u"", true},
      {u"*", u"ANYTHING", true},
      {u"X?", u"X", false},
      {u"\u0141*", u"\u0141\u00d3D\u0179.INI", true},  // units, not bytes
  };
  for (const Case& c : cases) {
    // The names are narrowed unit by unit for the failure message, which reads correctly only for
    // the ASCII cases.
    EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches)
        << std::string(c.pattern.begin(), c.pattern.end()) << " "
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST(Wildcards, OnlyTheLastPartIsAPattern) {
  EXPECT_TRUE(HasWildcard(u"*.ini"));
  EXPECT_TRUE(HasWildcard(u"dir/a?.ini"));
  EXPECT_FALSE(HasWildcard(u"a.ini"));
  // Where the separator is '/', the backslash belongs to the name, so the "*" in it counts. Where
  // the separator is '\\', "d*r" is a directory part and is ignored.
  EXPECT_EQ(HasWildcard(u"d*r\\a.ini"), platform::kPathSeparator == u'/');
  // '/' ends the directory part on every build, so this holds on both.
  EXPECT_FALSE(HasWildcard(u"d*r/a.ini"));
}

// Where the shell has expanded them, names are taken as they stand.
TEST(Wildcards, ExpandedOnlyWhereTheToolExpandsThem) {
  // The Windows-style expansion needs a file listing, so this build skips the test.
  if (platform::kExpandsWildcards)
    GTEST_SKIP() << "tested under Wine: tests/wine_names_test.cc";
  // Even "*", which matches everything, yields no paths here, so the name is taken as it stands.
  EXPECT_TRUE(ExpandWildcards(u"*", u"/usr/bin/iniseal").empty());
}

}  // namespace
