// The log's line building, scopes, file output and the formatting helper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/win/Dialog.h"

namespace {

// Log output is checked through its two destinations, a text file and the list box of the log
// window, by writing with CLog and reading the lines back. The file tests share a fixture that
// supplies a temporary path and removes the file before and after each test. They read the file
// while the log object is still alive, so a finished line has to be on disk as soon as EndLine
// returns. The last tests cover the length limit of FormatString and the text carried by
// CErrorException.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Asks for each entry's length first and sizes the string to it. LB_GETTEXT also writes a
// terminating zero, which lands on the string's own terminator.
std::vector<std::string> ListLines(HWND hwnd) {
    std::vector<std::string> lines;
    const LRESULT n = SendDlgItemMessageA(hwnd, 1002, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        std::string text(static_cast<std::size_t>(SendDlgItemMessageA(hwnd, 1002, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), '\0');
        SendDlgItemMessageA(hwnd, 1002, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        lines.push_back(text);
    }
    return lines;
}

class LogFile : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time from using the
    // same file.
    std::string path = (std::filesystem::temp_directory_path() / ("lumaris-log-" + std::to_string(::getpid()) + ".txt")).string();
    void SetUp() override { std::filesystem::remove(path); }
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(LogFile, AppendersWriteTheirFormats) {
    struct Case {
        void (*write)(CLog&);
        const char* line;
    };
    // Floats get two decimals, and -0.004 rounds to zero but keeps its sign. Hex is lower case
    // without prefix or padding. The last case relies on the appenders returning the log, so that
    // calls can be chained.
    const Case cases[] = {
        {[](CLog& l) { l.AppendFloat(2.5f); }, "2.50"},
        {[](CLog& l) { l.AppendFloat(-0.004f); }, "-0.00"},
        {[](CLog& l) { l.AppendHex(255); }, "ff"},
        {[](CLog& l) { l.AppendHex(0x8007000Eu); }, "8007000e"},
        {[](CLog& l) { l.AppendInt(-42); }, "-42"},
        {[](CLog& l) { l.Append("- Creating device with w: ").AppendInt(800).Append(std::string(" h: ")).AppendInt(600); },
         "- Creating device with w: 800 h: 600"},
    };
    CLog log(nullptr, path.c_str());
    for (const Case& c : cases) {
        c.write(log);
        log.EndLine('\n');
    }
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}

TEST_F(LogFile, OtherEndCharacterKeepsTheLineForTheNextWriter) {
    CLog log(nullptr, path.c_str());
    log.Append("first ").EndLine('x');
    // An end character other than a newline neither writes the text nor appears in it; the text
    // waits and is joined by the next Append.
    EXPECT_TRUE(ReadLines(path).empty());
    log.Append("second").EndLine('\n');
    EXPECT_EQ(ReadLines(path), std::vector<std::string>{"first second"});
}

TEST_F(LogFile, NestedScopesRepeatTheInnerName) {
    CLog log(nullptr, path.c_str());
    log.StartScope("A");
    log.StartScope("B");
    log.EndScope();
    log.EndScope();
    // Closing the inner scope does not bring the outer name back, so the second EndScope writes B
    // again, not A.
    EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"Start: A", "Start: B", "End: B", "End: B"}));
}

TEST_F(LogFile, LastErrorWritesTheCallAndTheSystemText) {
    CLog log(nullptr, path.c_str());
    // The error code is set directly before the call, because other system calls in between could
    // replace it.
    SetLastError(2);
    log.LogLastError("CreateWindow");
    const auto lines = ReadLines(path);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "- CreateWindow FAILED!");
    // Only the prefix with the code is compared, since the wording that follows comes from the
    // system.
    EXPECT_EQ(lines[1].rfind("Last Error 2: ", 0), 0u) << lines[1];
}

TEST(Log, LinesGoToTheHiddenListBoxInOrderAndScrollToTheLast) {
    CLog log(nullptr, nullptr);
    ASSERT_TRUE(log.CreateLogWindow(false));
    for (int i = 0; i < 30; ++i) log.Append("line ").AppendInt(i).EndLine('\n');
    const auto lines = ListLines(log.GetWindow());
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 29");
    // The top index equals the index of the last entry, 29, so the list has scrolled as far as the
    // newest line.
    EXPECT_EQ(SendDlgItemMessageA(log.GetWindow(), 1002, LB_GETTOPINDEX, 0, 0), 29);
    DestroyWindow(log.GetWindow());
}

TEST(Log, LinesBeforeTheWindowExistGoNowhereAndDoNotFail) {
    CLog log;
    log.Append("early").EndLine('\n');
    EXPECT_EQ(log.GetWindow(), nullptr);
}

TEST(FormatString, FormatsAndCutsAt1022Characters) {
    struct Case {
        std::string text;
        std::size_t expectedLength;
    };
    // The lengths sit on both sides of the limit: 1022 characters pass whole, 1023 lose one and
    // 5000 are cut to 1022.
    const Case cases[] = {{"", 0}, {std::string(1021, 'a'), 1021}, {std::string(1022, 'b'), 1022},
                          {std::string(1023, 'c'), 1022}, {std::string(5000, 'd'), 1022}};
    for (const Case& c : cases) {
        const std::string out = FormatString("%s", c.text.c_str());
        EXPECT_EQ(out.size(), c.expectedLength);
        EXPECT_EQ(out, c.text.substr(0, c.expectedLength));
    }
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    EXPECT_EQ(FormatString("Time %0.2f, id \"%s\" %d", 1.005, "x", 7), "Time 1.00, id \"x\" 7");
}

TEST(ErrorException, CarriesItsText) {
    try {
        // The exception is thrown as a pointer from new, so whoever catches it has to delete it.
        throw new CErrorException("Trying to get the global camera when none is set!");
    } catch (CErrorException* e) {
        EXPECT_EQ(e->GetText(), "Trying to get the global camera when none is set!");
        delete e;
    }
}

}  // namespace
