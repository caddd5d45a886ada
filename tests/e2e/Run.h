// Runs the built lumaris binary and collects its exit code, stderr and log file.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

struct RunResult {
    int exitCode = -1;
    std::string stderrText;
    std::vector<std::string> logLines;
};

inline std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("lumaris-e2e-" + std::to_string(::getpid()) + "-" + name)).string();
}

// `args` are appended to the binary's path; a log file is always requested. With `workDir` the program
// runs there instead of in the test's working directory.
inline RunResult RunLumaris(const std::string& args, const std::string& workDir = "") {
    const char* bin = std::getenv("LUMARIS_BIN");
    RunResult r;
    if (!bin) return r;
    const std::string log = TempPath("run.log"), err = TempPath("stderr.txt");
    std::filesystem::remove(log);
    const std::string cmd = (workDir.empty() ? "" : "cd '" + workDir + "' && ") + std::string(bin) + " --log " + log +
                            " " + args + " 2>" + err + " >/dev/null";
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(err);
    r.stderrText.assign(std::istreambuf_iterator<char>(e), {});
    std::ifstream l(log);
    for (std::string line; std::getline(l, line);) r.logLines.push_back(line);
    std::filesystem::remove(log);
    std::filesystem::remove(err);
    return r;
}

// True when `expected` appear in `lines` in this order (other lines may come between).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < expected.size() && line == expected[next]) ++next;
    return next == expected.size();
}
