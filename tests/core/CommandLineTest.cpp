/*
 * Checks that SplitCommandLine splits text into words the way a shell would, but without any
 * expansion, and that BuildArguments fills in placeholders only after splitting, so a value can
 * never add or split an argument.
 */
#include <gtest/gtest.h>

#include "core/CommandLine.h"

namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, SplitsLikeAShellWithoutItsExpansions) {
    // In double quotes, a backslash escapes only a quote or a backslash, so \n stays two
    // characters. Single quotes keep everything. Quoted and bare pieces that touch form one word,
    // and "" gives one empty word.
    const std::pair<const char*, Words> cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"two words\" one", {"two words", "one"}},
        {"'single $(x) \"kept\"'", {"single $(x) \"kept\""}},
        {"\"esc \\\" and \\\\ but \\n\"", {"esc \" and \\ but \\n"}},
        {"back\\ slash", {"back slash"}},
        {"ab\"cd ef\"gh", {"abcd efgh"}},
        {"\"\"", {""}},
        {"$(rm -rf /) `id` *; | >out", {"$(rm", "-rf", "/)", "`id`", "*;", "|", ">out"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SplitCommandLine(text), expected) << text;
}

TEST(CommandLine, PlaceholderValuesStayInsideTheirArgument) {
    const PlaceholderValues values = {
        {"%REM_ADDR%", "10.0.0.1"},
        {"%HOSTNAME%", "evil\"; rm -rf / $(reboot) 'x' %REM_ADDR%"},
        {"%PROCESS%", "my app"},
    };
    // %REM_ADDR% inside the hostname value is not expanded again, and the quoted %PROCESS% run
    // stays one argument even though the value has a space.
    EXPECT_EQ(BuildArguments("--host=%HOSTNAME% %REM_ADDR%:%REM_ADDR% \"%PROCESS% run\"", values),
              (Words{"--host=evil\"; rm -rf / $(reboot) 'x' %REM_ADDR%", "10.0.0.1:10.0.0.1", "my app run"}));
    EXPECT_EQ(BuildArguments("%HOSTNAME%", {{"%HOSTNAME%", ""}}), Words{""});
    // Unknown placeholders and a lone percent sign pass through as literal text.
    EXPECT_EQ(ExpandPlaceholders("%UNKNOWN% 100%", values), "%UNKNOWN% 100%");
}

}  // namespace
