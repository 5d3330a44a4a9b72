// The division of the command line into parameters: blanks alone separate,
// quotes open stretches and vanish, an empty pair is a parameter.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/parameters.h"

namespace {

struct SplitCase {
    const char* name;
    std::wstring line;
    std::vector<std::wstring> parameters;  // the program's path first
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

const std::wstring Exe = L"C:\\vantrel\\Vantrel.exe";

const SplitCase SplitCases[] = {
    {"NoParameter", Exe, {Exe}},
    {"EmptyLine", L"", {}},
    {"Switch", Exe + L" /settings", {Exe, L"/settings"}},
    {"SwitchInCapitalsKeepsItsCase", Exe + L" /SeTTings", {Exe, L"/SeTTings"}},
    {"SwitchInQuotes", Exe + L" \"/settings\"", {Exe, L"/settings"}},
    {"QuoteInsideTheSwitch", Exe + L" /set\"tings\"", {Exe, L"/settings"}},
    {"UnclosedQuoteInsideRunsToTheEnd", Exe + L" /set\"tings", {Exe, L"/settings"}},
    {"BlanksAfterTheLastParameterMakeNone", Exe + L" /settings   ", {Exe, L"/settings"}},
    {"SeveralBlanksSeparateOnce", Exe + L"    /settings", {Exe, L"/settings"}},
    {"TabBelongsToTheParameter", Exe + L" /settings\t", {Exe, L"/settings\t"}},
    {"TabDoesNotSeparate", Exe + L" a\tb", {Exe, L"a\tb"}},
    {"FurtherCharacter", Exe + L" /settingsx", {Exe, L"/settingsx"}},
    {"TwoParameters", Exe + L" /settings /settings", {Exe, L"/settings", L"/settings"}},
    {"EmptyPairIsAnEmptyParameter", Exe + L" \"\"", {Exe, L""}},
    {"EmptyPairBehindAWordVanishes", Exe + L" x\"\"", {Exe, L"x"}},
    {"QuotedPathWithBlanks", L"\"C:\\Program Files\\Vantrel\\Vantrel.exe\" /settings",
     {L"C:\\Program Files\\Vantrel\\Vantrel.exe", L"/settings"}},
    {"CharacterBehindAClosingQuoteStartsTheNext", L"\"C:\\a b\\Vantrel.exe\"/settings",
     {L"C:\\a b\\Vantrel.exe", L"/settings"}},
    {"TwoEmptyPairsInARowAreTwoParameters", Exe + L" \"\"\"\"", {Exe, L"", L""}},
    {"StretchInsideAWordKeepsItsBlanks", Exe + L" a\"b c\"d e", {Exe, L"ab cd", L"e"}},
    {"LeadingQuoteWithoutCloseRunsToTheEnd", Exe + L" \"open end ", {Exe, L"open end "}},
    {"BackslashDoesNotEscapeAQuote", Exe + L" a\\\"b c", {Exe, L"a\\b c"}},
};

class SplitParametersTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitParametersTest, DividesAsTheRulesSay) {
    EXPECT_EQ(SplitParameters(GetParam().line), GetParam().parameters);
}

INSTANTIATE_TEST_SUITE_P(Parameters, SplitParametersTest, testing::ValuesIn(SplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(Parameters, CountAndNextFollowTheProcessCommandLine) {
    ResetParameters();
    std::vector<std::wstring> all = SplitParameters(GetCommandLineW());
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(CountParameters(), static_cast<int>(all.size() - 1));
    for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(NextParameter(), all[i]) << "parameter " << i;
    EXPECT_EQ(NextParameter(), L"");
    EXPECT_EQ(NextParameter(), L"");
    // The count does not move with the requests.
    EXPECT_EQ(CountParameters(), static_cast<int>(all.size() - 1));
    ResetParameters();
    EXPECT_EQ(NextParameter(), all.size() > 1 ? all[1] : L"");
    ResetParameters();
}

}  // namespace
