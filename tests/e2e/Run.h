// Runs the built lumaris binary and collects its exit code, stderr and log file.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

struct RunResult {
    int exitCode = -1;
    std::string stderrText;
    std::string stdoutText;
    std::vector<std::string> logLines;
};

inline std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("lumaris-e2e-" + std::to_string(::getpid()) + "-" + name)).string();
}

// The program with nothing beside it (no media here, no ../share/lumaris): it finds media in its working
// folder only, so a run can miss them. Made once per test process, hard-linked where the file system
// allows; a link keeps the program's own path (a symbolic link would lead back to the build folder).
inline const std::string& LoneBinary() {
    struct Lone {
        std::string dir, bin;
        Lone() {
            const char* built = std::getenv("LUMARIS_BIN");
            if (!built) return;
            dir = TempPath("lone");
            std::filesystem::create_directories(dir + "/bin");
            std::error_code ec;
            std::filesystem::create_hard_link(built, dir + "/bin/lumaris", ec);
            if (ec) std::filesystem::copy_file(built, dir + "/bin/lumaris", ec);
            if (!ec) bin = dir + "/bin/lumaris";
        }
        ~Lone() {
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    };
    static const Lone lone;
    return lone.bin;
}

// `args` are appended to the binary's path; a log file is always requested. `workDir`: where the program
// runs (default: here, beside the generated media). `program`: another binary than LUMARIS_BIN.
inline RunResult RunLumaris(const std::string& args, const std::string& workDir = "", const std::string& program = "") {
    const char* bin = program.empty() ? std::getenv("LUMARIS_BIN") : program.c_str();
    RunResult r;
    if (!bin || !*bin) return r;
    const std::string log = TempPath("run.log"), err = TempPath("stderr.txt"), out = TempPath("stdout.txt");
    std::filesystem::remove(log);
    const std::string cd = workDir.empty() ? "" : "cd '" + workDir + "' && ";
    const std::string cmd = cd + std::string(bin) + " --log " + log + " " + args + " 2>" + err + " >" + out;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(err);
    r.stderrText.assign(std::istreambuf_iterator<char>(e), {});
    std::ifstream o(out);
    r.stdoutText.assign(std::istreambuf_iterator<char>(o), {});
    std::ifstream l(log);
    for (std::string line; std::getline(l, line);) r.logLines.push_back(line);
    std::filesystem::remove(log);
    std::filesystem::remove(err);
    std::filesystem::remove(out);
    return r;
}

// True when `expected` appear in `lines` in this order (other lines may come between).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < expected.size() && line == expected[next]) ++next;
    return next == expected.size();
}
