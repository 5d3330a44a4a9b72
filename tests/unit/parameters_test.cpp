// The division of the command line into parameters: blanks alone separate,
// quotes open stretches and vanish, an empty pair is a parameter.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/parameters.h"
#include "test_support.h"

namespace {

// One row of the split table; name becomes both the test's name and its printed form.
struct SplitCase {
    const char* name;
    std::wstring line;
    std::vector<std::wstring> parameters;  // the program's path first
};

// Lets failure messages show the case name instead of the struct's bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// Has no blanks, so unquoted it stays one parameter.
const std::wstring Exe = L"C:\\vantrel\\Vantrel.exe";

// An empty line gives no parameters at all, not even the program path. Quotes only switch blanks
// between separating and belonging, so they never reach the result. A backslash escapes nothing.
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

// The case names become test names, so each is made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Parameters, SplitParametersTest, testing::ValuesIn(SplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The other half of the next test: what the process's own command line
// gives, one line for the count and one per request.
TEST(Parameters, ReportedByAChild) {
    // Only meaningful in the child, whose command line is the one the next test chose.
    if (!RunningAsAChild()) GTEST_SKIP() << "runs when the next test starts this program again";
    ResetParameters();
    int count = CountParameters();
    ChildReport(std::to_wstring(count));
    // Asks once more than the count, so the last report shows what a request beyond the end gives.
    for (int i = 0; i <= count; ++i) ChildReport(NextParameter());
    // Counted again after the requests, to show that they do not change the count.
    ChildReport(std::to_wstring(CountParameters()));
    // Starting over gives the first one again.
    ResetParameters();
    ChildReport(NextParameter());
}

TEST(Parameters, CountAndNextFollowTheProcessCommandLine) {
    struct Case {
        const char* name;
        std::wstring arguments;  // after the quoted program path
        std::vector<std::wstring> parameters;
    } cases[] = {
        {"none", L"", {}},
        {"blanks only", L"   ", {}},
        {"the switch", L" /settings", {L"/settings"}},
        {"a tab is no separator", L"\t/settings", {L"\t/settings"}},
        {"quotes vanish, an empty pair counts", L" a\"b c\"d  \"\" e", {L"ab cd", L"", L"e"}},
    };
    for (const Case& c : cases) {
        // Built in the order the child reports. E.g. the switch case expects 1, /settings, an
        // empty string, 1, and /settings again.
        std::vector<std::wstring> expected = {std::to_wstring(c.parameters.size())};
        expected.insert(expected.end(), c.parameters.begin(), c.parameters.end());
        expected.push_back(L"");  // every request after the last
        expected.push_back(std::to_wstring(c.parameters.size()));  // the requests do not move the count
        expected.push_back(c.parameters.empty() ? L"" : c.parameters[0]);
        // Each case starts a fresh child with its own arguments, since the parameters come from
        // the process's own command line.
        EXPECT_EQ(RunTestInAChild("Parameters.ReportedByAChild", c.arguments), expected) << c.name;
    }
}

}  // namespace
