// What a new user meets first: a run without a display says so, every failed output ends with a failing
// exit code and names the file, bad options say what is wrong, and the help agrees with the README.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Run.h"
#include "support/MediaFiles.h"

namespace {

namespace fs = std::filesystem;

// This wording is compared exactly in three places: as an escaped pattern in the exit code table,
// as the end of a log line, and as the first output on a terminal. Changing one word in the
// program fails all three.
constexpr const char* kNotice =
    "lumaris: no display found (DISPLAY and WAYLAND_DISPLAY are not set): playing offscreen, nothing will be "
    "shown; --capture lumaris.mkv records the production, Ctrl+C stops";

// An exitCode of -1 means that no normal exit was seen, which no test here accepts as a pass.
struct Outcome {
    int exitCode = -1;
    std::string stderrText, logText;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `command` runs in sh with the binary as $L; its stderr is collected.
Outcome Shell(const std::string& command) {
    // Without LUMARIS_BIN nothing is run and the outcome keeps its -1, so the caller's check on
    // the exit code fails.
    const char* bin = std::getenv("LUMARIS_BIN");
    Outcome o;
    if (!bin) return o;
    const std::string err = TempPath("first-minute.err");
    // The redirection is appended last, so in a command of several parts only the final part's
    // stderr would be collected.
    const int status = std::system(("L='" + std::string(bin) + "'; " + command + " 2>" + err).c_str());
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.stderrText = Slurp(err);
    fs::remove(err);
    return o;
}

// The first line of stderr that is not a progress line (those start with '\r' and rewrite themselves).
std::string FirstLine(const std::string& text) {
    // Lines are split at '\n' alone, so a progress line rewritten many times counts as one and is
    // skipped whole: "\ra\rb\nmsg\n" gives "msg".
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '\r') return line;
    return {};
}

// Exit code 2 goes with options refused before the run, such as a bad mode or a missing folder,
// and 1 with an output that fails to be written.
TEST(FirstMinute, EachRunEndsWithItsExitCodeAndSaysWhyFirst) {
    testmedia::TempDir dir;
    // Every write to /dev/full fails with "No space left on device"; the link gives that device a
    // name ending in .mkv for the capture case.
    fs::create_symlink("/dev/full", dir / "out.mkv");
    const std::string quick = " --mode 64x48 --fixed-fps 10 --until 1";
    struct Case {
        const char* name;
        std::string command;
        int exitCode;
        std::string firstLine;   // a regular expression for the whole line
    };
    // The / on dir binds tighter than +, so dir / "none for " yields the folder's path followed by
    // " for ". Expected texts are patterns, so literal dots, plus signs and brackets need a
    // backslash where they matter; the first case adds them to the notice by replacement.
    const Case cases[] = {
        {"no display", "env -u DISPLAY -u WAYLAND_DISPLAY $L" + quick, 0, std::regex_replace(kNotice, std::regex(R"([.+()])"), R"(\$&)")},
        {"shot into a missing folder", "$L --headless" + quick + " --shot 0.5:" + dir / "none/x.png", 2,
         "--shot: no folder " + dir / "none for " + dir / "none/x.png"},
        {"shot onto a read-only file", "$L --headless" + quick + " --shot 0.5:/proc/version", 1,
         "lumaris: cannot write /proc/version: .+"},
        {"shot into a read-only folder", "$L --headless" + quick + " --shot 0.5:/proc/x.png", 1,
         "lumaris: cannot write /proc/x\\.png: .+"},
        {"shot onto a full device", "$L --headless" + quick + " --shot 0.5:/dev/full", 1,
         "lumaris: cannot write /dev/full: No space left on device"},
        {"log into a missing folder", "$L --headless" + quick + " --log " + dir / "none/x.log", 2,
         "--log: no folder " + dir / "none for " + dir / "none/x.log"},
        {"log onto a full device", "$L --headless" + quick + " --log /dev/full", 1,
         "lumaris: cannot write the log /dev/full: No space left on device"},
        {"capture onto a full device", "$L --capture " + dir / "out.mkv" + " --mode 64x48 --fps 25 --frames 0:5", 1,
         "capture: \\d+ frames in .* to " + dir / "out\\.mkv: No space left.*"},
        {"benchmark report onto a full device", "$L --benchmark --mode 64x48 --fps 10 --until 1 >/dev/full", 1,
         "lumaris: cannot write the benchmark report: No space left on device"},
        {"mode below the smallest", "$L --headless --mode 7x7", 2,
         "--mode: 7x7 is below the smallest mode the program takes, 16x16"},
        {"mode above the largest", "$L --headless --mode 20000x600", 2,
         "--mode: 20000x600 is above the largest mode the program takes, 16384x16384"},
        {"mode that is no mode", "$L --headless --mode 800by600", 2, "--mode: expected WxH or WxH@HZ: 800by600"},
        {"start past the production's end", "$L --headless --start 500", 2,
         "--start: 500 s is at or after the production's end, 185 s"},
        {"start before the production", "$L --headless --start -5", 2,
         "--start: -5 s is before the production's start, 0 s"},
        {"end before the start of 0 s", "$L --headless --until -1", 2, "--until: -1 s is not after the start, 0 s"},
        {"end before the start", "$L --headless --start 10 --until 5", 2, "--until: 5 s is not after the start, 10 s"},
    };
    for (const Case& c : cases) {
        // A command with its own > keeps it. A second redirection of stdout would win over the
        // first, and the benchmark report would then go to /dev/null and never fail.
        const Outcome o = Shell(c.command.find('>') == std::string::npos ? c.command + " >/dev/null" : c.command);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.name << "\n" << o.stderrText;
        // regex_match has to cover the whole line, so extra words before or after the message fail
        // the case too.
        EXPECT_TRUE(std::regex_match(FirstLine(o.stderrText), std::regex(c.firstLine)))
            << c.name << "\n" << FirstLine(o.stderrText) << "\nexpected: " << c.firstLine;
    }
}

TEST(FirstMinute, AnAskedForHeadlessRunSaysNothingAndAFallbackRunLogsTheNotice) {
    const std::string log = TempPath("notice.log");
    const std::string run = " --mode 64x48 --fixed-fps 10 --until 0.5 --log " + log;
    const Outcome asked = Shell("env -u DISPLAY -u WAYLAND_DISPLAY $L --headless" + run);
    EXPECT_EQ(asked.exitCode, 0);
    // The comparison is with nothing at all, so even a progress line would fail it.
    EXPECT_EQ(asked.stderrText, "");
    EXPECT_EQ(Slurp(log).find("no display found"), std::string::npos);
    // Removed between the runs, so that the notice found below can only come from the second one.
    fs::remove(log);
    EXPECT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY $L" + run).exitCode, 0);
    EXPECT_NE(Slurp(log).find(std::string(kNotice) + "\n"), std::string::npos) << Slurp(log);
    fs::remove(log);
}

// On a terminal the fallback run keeps one line with the demo time; the line is ended before the exit.
TEST(FirstMinute, OnATerminalAFallbackRunShowsTheDemoTime) {
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    int master = -1;
    // The child gets the new terminal as its stdin, stdout and stderr, and everything it prints is
    // read from master.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(bin, bin, "--mode", "64x48", "--fixed-fps", "10", "--until", "3", static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves without flushing or cleaning up the test
        // runner's state copied by the fork.
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    // The output is drained before waitpid, because a child blocked on a full terminal buffer
    // would never exit.
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;   // EIO once the program has closed the terminal
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_EQ(out.rfind(std::string(kNotice) + "\r\n", 0), 0u) << out;
    // The terminal turns "\n" into "\r\n"; a progress line starts with a bare '\r'.
    const std::regex progress(R"(\roffscreen: demo time (\d+\.\d) s of (\d+) s)");
    // The match holds iterators into out, so out must stay unchanged while last is in use.
    std::smatch last;
    int lines = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), progress); it != std::sregex_iterator(); ++it, ++lines)
        last = *it;
    ASSERT_GE(lines, 1) << out;
    // The total is the production's full length, even though this run stops at 3 s.
    EXPECT_EQ(last[2].str(), "185");
    EXPECT_LE(std::stod(last[1].str()), 3.0);
    // The assertion that at least one progress line was found also keeps size() - 2 from wrapping
    // on empty output.
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << "the progress line is left unended";
}

// "--mode WxH[@HZ]" items: from the README's option table, and from the help's option column.
std::set<std::string> ReadmeOptions() {
    std::ifstream in(std::string(LUMARIS_SOURCE_DIR) + "/README.md");
    std::set<std::string> items;
    bool inOptions = false;
    for (std::string line; std::getline(in, line);) {
        // Each "## " heading switches the section on or off; a "### " heading does not match and
        // leaves it as it is.
        if (line.rfind("## ", 0) == 0) inOptions = line == "## Options";
        if (!inOptions || line.rfind("| `-", 0) != 0) continue;
        // The first cell lies between the first two bars: "| `--fps N` | Rate |" gives " `--fps N`
        // ", and each backquoted piece in it becomes an item.
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        static const std::regex code("`([^`]+)`");
        for (auto it = std::sregex_iterator(cell.begin(), cell.end(), code); it != std::sregex_iterator(); ++it)
            items.insert((*it)[1].str());
    }
    return items;
}

std::set<std::string> HelpOptions() {
    const std::string out = TempPath("help.txt");
    Shell("$L --help >" + out);
    std::ifstream in(out);
    std::set<std::string> items;
    // Two spaces, an option and at most one placeholder, ended by two spaces or the line's end: "
    // --fps N  text" gives "--fps N", while "  --tools  text" gives "--tools" because a single
    // space must precede a placeholder.
    static const std::regex row(R"(^  (-\S+(?: [^ ]+)?)(?:  |$))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        std::string item = m[1].str();
        if (item.rfind("-h,", 0) == 0) item = item.substr(3);
        items.insert(item);
    }
    fs::remove(out);
    return items;
}

TEST(FirstMinute, TheHelpAndTheReadmeNameTheSameOptionsWithTheSamePlaceholders) {
    const std::set<std::string> help = HelpOptions(), readme = ReadmeOptions();
    // Two empty sets would compare equal, so a help text that could not be read has to fail here
    // first.
    ASSERT_GE(help.size(), 15u);   // the help was read at all
    EXPECT_EQ(help, readme);
    for (const char* item : {"--log FILE", "--script FILE", "--start S", "--until S", "--mode WxH[@HZ]", "--fixed-fps N",
                             "--shot S:FILE.png", "--capture OUT", "--fps N", "--frames A:B", "--codec C"})
        EXPECT_EQ(help.count(item), 1u) << item;
}

}  // namespace
