// Rendering a capture on many machines: GNU parallel over ssh (a throwaway sshd on 127.0.0.1) and on this
// machine, a killed chunk retried, and the Slurm job array's scripts driven as Slurm would drive them. Every
// way ends in one file with the frames of a single capture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MediaProbe.h"
#include "Run.h"
#include "support/MediaFiles.h"

namespace {

// Drives the capture scripts in tools/ through a shell and checks that the chunks they render join
// into the same file as one direct capture. Each test keeps its files in its own temporary folder,
// puts a program or a wrapper around it in LUMARIS, runs a script with this range and hands the
// result to ExpectOneCapture. LoopbackSshd and OneNodeSlurm supply real daemons where they are
// installed; small shell scripts play failing programs and sbatch. The range is 40 frames, 200 to
// 239, which at 25 fps starts at 8 s and lasts 1.6 s. FFV1 is lossless, so decoded frames can be
// compared byte for byte.
const std::string kRange = "--codec ffv1 --mode 160x120 --fps 25 --frames 200:240";

std::string Tool(const std::string& name) { return std::string(LUMARIS_SOURCE_DIR) + "/tools/" + name; }

// A file that cannot be opened reads as an empty string. The polling for pid files and the failure
// messages rely on that.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream is closed at the end of its statement, so the text is on disk before the file
// is made executable and run.
void WriteScript(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// exitCode is -1 when the shell did not exit normally.
struct Shell {
    int exitCode;
    std::string err;
};

// The redirections are appended to the text, so in a command made of several parts they apply to
// the last one only. Each call overwrites the stderr file of the previous call in the same folder.
Shell RunShell(const std::string& command, const testmedia::TempDir& dir) {
    const std::string err = dir / "shell-stderr.txt";
    const int status = std::system((command + " >/dev/null 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
}

// The joined file holds the frames of one capture of the range and the music.
void ExpectOneCapture(const std::string& joined, const testmedia::TempDir& dir) {
    // The yardstick is rendered anew by the same program, so the test needs no stored frames. A
    // failed ASSERT in this function leaves only the function, not the test that called it.
    const std::string whole = dir / "whole.mkv";
    ASSERT_EQ(RunLumaris("--capture " + whole + " " + kRange).exitCode, 0);
    const auto expected = probe::VideoFrames(whole), frames = probe::VideoFrames(joined);
    ASSERT_EQ(expected.size(), 40u);
    ASSERT_EQ(frames.size(), 40u);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == expected[i]) << "frame " << 200 + i;
    const probe::Streams s = probe::Discover(joined);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.audio, 1);
    // The file starts at 8 s of the music, so 0.7 s into it must match 8.7 s of the song. BestLag
    // then compares the stretch from 0.8 s to 0.9 s of the file, right after the point where two
    // equal halves would meet. The limit of 48 samples is 1 ms at 48 kHz. The music is opened
    // relative to the working folder.
    const int lag = probe::BestLag(probe::Sound(joined, 0.7), probe::Sound("Lumaris.mp3", 8.7), 4800, 4800);
    EXPECT_LE(std::abs(lag), 48) << "sound off by " << lag << " samples across the seam";
}

// Ends a daemon and waits for it to be gone, so it writes nothing into a folder being removed.
void Stop(pid_t pid) {
    // Zero must not reach kill, where it would signal the whole process group; it is what a
    // missing pid file turns into.
    if (pid <= 0 || kill(pid, SIGTERM) != 0) return;
    // Signal 0 only asks whether the process still exists. The daemons put themselves in the
    // background and are not children to wait for, so this polls for up to 5 seconds.
    for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// An unset variable becomes an empty string, since a std::string cannot be built from a null
// pointer.
std::string Lumaris() {
    const char* bin = std::getenv("LUMARIS_BIN");
    return bin ? bin : "";
}

// An sshd on 127.0.0.1 that lets in one throwaway key, all of it in a temporary folder; stopped with the
// object.
class LoopbackSshd {
public:
    // Any step that fails leaves m_pid at 0, so Running() is false and the destructor has nothing
    // to stop.
    explicit LoopbackSshd(const testmedia::TempDir& dir) : m_dir(dir / "sshd") {
        std::filesystem::create_directories(m_dir);
        for (const char* key : {"host_key", "user_key"})
            if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + m_dir + "/" + key).c_str()) != 0) return;
        std::filesystem::copy_file(m_dir + "/user_key.pub", m_dir + "/authorized_keys");
        std::filesystem::create_directories("/run/sshd");   // sshd's privilege separation folder
        // A port may be taken, so up to five are tried, until a daemon has reported its pid.
        for (int attempt = 0; attempt < 5 && !m_pid; ++attempt) {
            // Derived from the process id so that test processes running side by side tend to
            // differ: pid 1234 tries 28638 first, then 28769. The result stays within 20000 to
            // 39999.
            m_port = 20000 + static_cast<int>((getpid() * 7 + attempt * 131) % 20000);
            std::ofstream(m_dir + "/sshd_config")
                << "ListenAddress 127.0.0.1\nPort " << m_port << "\nHostKey " << m_dir << "/host_key\n"
                << "AuthorizedKeysFile " << m_dir << "/authorized_keys\nPidFile " << m_dir << "/sshd.pid\n"
                << "StrictModes no\nUsePAM no\nPasswordAuthentication no\nPermitRootLogin prohibit-password\n";
            // A pid file left by an earlier attempt would be taken for the new daemon's.
            std::filesystem::remove(m_dir + "/sshd.pid");
            if (std::system(("/usr/sbin/sshd -f " + m_dir + "/sshd_config -E " + m_dir + "/sshd.log").c_str()) != 0) continue;
            // sshd returns to the shell before its pid file has to be there. A missing or empty
            // file reads as 0, which keeps the loop waiting, for at most 5 seconds.
            for (int i = 0; i < 50 && !m_pid; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                m_pid = std::atoi(ReadFile(m_dir + "/sshd.pid").c_str());
            }
        }
        // Written last, because the login line contains the port that was settled on above.
        std::ofstream(m_dir + "/hosts") << Login() << "\n";
    }
    ~LoopbackSshd() { Stop(m_pid); }
    bool Running() const { return m_pid > 0; }
    // The host key is new for every object, so checking it against known hosts would fail or ask.
    // BatchMode makes ssh fail instead of waiting for a typed answer.
    std::string Login() const {
        return "ssh -i " + m_dir + "/user_key -p " + std::to_string(m_port) +
               " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o BatchMode=yes "
               "root@127.0.0.1";
    }
    std::string HostsFile() const { return m_dir + "/hosts"; }
    std::string Log() const { return ReadFile(m_dir + "/sshd.log"); }

private:
    std::string m_dir;
    int m_port = 0;
    // 0 until the daemon's pid file has been read.
    pid_t m_pid = 0;
};

TEST(ParallelCapture, TwoChunksRenderedThroughSshJoinIntoOneCapture) {
    if (!std::filesystem::exists("/usr/sbin/sshd") || std::system("command -v parallel >/dev/null") != 0)
        GTEST_SKIP() << "needs openssh-server and parallel (scripts/install-deps.sh)";
    if (getuid() != 0) GTEST_SKIP() << "sshd's privilege separation needs root";
    testmedia::TempDir dir;
    // Declared after the folder, so it is destroyed first: the daemon is gone before its files are
    // removed.
    LoopbackSshd sshd(dir);
    ASSERT_TRUE(sshd.Running()) << sshd.Log();
    // Tries the login by itself first, so that a broken connection is not mistaken for a fault of
    // the script.
    ASSERT_EQ(std::system((sshd.Login() + " true").c_str()), 0) << sshd.Log();

    const std::string out = dir / "farm.mkv";
    const Shell r = RunShell("LUMARIS=" + Lumaris() + " " + Tool("parallel-capture.sh") + " " + out +
                                 " --chunks 2 --hosts " + sshd.HostsFile() + " " + kRange,
                             dir);
    ASSERT_EQ(r.exitCode, 0) << r.err << sshd.Log();
    for (const char* chunk : {"chunk 0: ", "chunk 1: "}) EXPECT_NE(r.err.find(chunk), std::string::npos) << r.err;
    // Without this the test would also pass if the chunks were rendered locally and the hosts file
    // ignored.
    EXPECT_NE(r.err.find("on root@127.0.0.1"), std::string::npos) << "rendered elsewhere: " << r.err;
    EXPECT_NE(r.err.find("2 chunks rendered in"), std::string::npos) << r.err;
    ExpectOneCapture(out, dir);
    // rfind with position 0 matches only at the start of the name, so this looks for working
    // folders the script should have removed.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".parallel-capture", 0), 0u) << "left behind: " << entry.path();
}

TEST(ParallelCapture, AKilledChunkIsRetriedOnThisMachine) {
    if (std::system("command -v parallel >/dev/null") != 0) GTEST_SKIP() << "needs parallel (scripts/install-deps.sh)";
    testmedia::TempDir dir;
    // The program as every host has it, except that the first attempt at chunk 1 dies of SIGKILL.
    const std::string flaky = dir / "flaky-lumaris", marker = dir / "killed-once";
    // The wrapper leaves the marker before it kills itself with its own pid, $$, so the next
    // attempt at chunk 1/3 finds the marker and goes on to the real program. exec replaces the
    // shell, which passes the program's exit code and signals straight through.
    WriteScript(flaky, "#!/bin/sh\ncase \"$*\" in *'--chunk 1/3'*) [ -e " + marker + " ] || { touch " + marker +
                           "; kill -9 $$; } ;; esac\nexec " + Lumaris() + " \"$@\"\n");
    const std::string out = dir / "retried.mkv";
    const Shell r = RunShell("LUMARIS=" + flaky + " " + Tool("parallel-capture.sh") + " " + out + " --chunks 3 --music $PWD/Lumaris.mp3 " + kRange, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // If the pattern in the wrapper no longer matched the arguments, no chunk would die and the
    // rest would pass without a retry.
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the chunk was never killed";
    EXPECT_NE(r.err.find("chunk 1: "), std::string::npos) << r.err;
    ExpectOneCapture(out, dir);
}

TEST(ParallelCapture, AChunkThatFailsEveryTimeFailsTheRunWithNoOutput) {
    if (std::system("command -v parallel >/dev/null") != 0) GTEST_SKIP() << "needs parallel (scripts/install-deps.sh)";
    testmedia::TempDir dir;
    const std::string broken = dir / "broken-lumaris";
    // Chunk 0 fails on each attempt while chunk 1 renders normally, so a partial result exists
    // that must not be passed off as the output.
    WriteScript(broken, "#!/bin/sh\ncase \"$*\" in *'--chunk 0/2'*) exit 1 ;; esac\nexec " + Lumaris() + " \"$@\"\n");
    const std::string out = dir / "none.mkv";
    const Shell r = RunShell("LUMARIS=" + broken + " " + Tool("parallel-capture.sh") + " " + out +
                                 " --chunks 2 --retries 2 " + kRange,
                             dir);
    EXPECT_EQ(r.exitCode, 1);
    // The message counts attempts in total, so --retries 2 means two runs of the chunk, not two
    // more after the first.
    EXPECT_NE(r.err.find("1 chunk(s) failed after 2 attempts"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A one-node Slurm cluster (munged, slurmctld, slurmd) on 127.0.0.1, its state and sockets in a temporary
// folder; the daemons are stopped with the object. Client commands find it through SLURM_CONF.
class OneNodeSlurm {
public:
    // Starts munged, then slurmctld, then slurmd, as the later ones authenticate through munged's
    // socket. A step that fails returns early with m_bUp still false, and the test prints the
    // logs.
    explicit OneNodeSlurm(const testmedia::TempDir& dir) : m_dir(dir / "slurm") {
        for (const char* sub : {"munge", "state", "spool"}) std::filesystem::create_directories(m_dir + "/" + sub);
        std::filesystem::permissions(m_dir + "/munge", std::filesystem::perms::owner_all);
        if (std::system(("dd if=/dev/urandom of=" + m_dir + "/munge/key bs=1024 count=1 status=none && chmod 400 " +
                         m_dir + "/munge/key").c_str()) != 0)
            return;
        // --force makes munged start in spite of complaints such as those about file and folder
        // permissions.
        if (std::system(("munged --key-file=" + m_dir + "/munge/key --socket=" + m_dir + "/munge/sock --pid-file=" + m_dir +
                         "/munge/pid --log-file=" + m_dir + "/munge/log --seed-file=" + m_dir + "/munge/seed --force")
                            .c_str()) != 0)
            return;
        // The zeroed array and the byte held back keep the name terminated even if it had to be
        // cut.
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        // Even ports for slurmctld and the next odd one for slurmd, so the pairs of two processes
        // cannot overlap by one: pid 1234 gives 9468 and 9469.
        const int port = 7000 + static_cast<int>(getpid() % 2000) * 2;
        // The node carries the machine's real host name, under which the daemons look themselves
        // up, but the loopback address. ReturnToService=2 lets a node marked down come back as
        // soon as it registers properly.
        std::ofstream(Conf()) << "ClusterName=lumaris\nSlurmctldHost=" << host << "(127.0.0.1)\nSlurmctldPort=" << port
                              << "\nSlurmdPort=" << port + 1 << "\nSlurmUser=root\nSlurmdUser=root\n"
                              << "AuthType=auth/munge\nAuthInfo=socket=" << m_dir << "/munge/sock\nCredType=cred/munge\n"
                              << "StateSaveLocation=" << m_dir << "/state\nSlurmdSpoolDir=" << m_dir << "/spool\n"
                              << "SlurmctldPidFile=" << m_dir << "/ctld.pid\nSlurmdPidFile=" << m_dir << "/d.pid\n"
                              << "SlurmctldLogFile=" << m_dir << "/ctld.log\nSlurmdLogFile=" << m_dir << "/d.log\n"
                              << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                              << "JobAcctGatherType=jobacct_gather/none\nSelectType=select/cons_tres\n"
                              << "SelectTypeParameters=CR_Core\nReturnToService=2\nMpiDefault=none\n"
                              << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN\n"
                              << "PartitionName=debug Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
        const std::string env = "SLURM_CONF=" + Conf() + " ";
        if (std::system((env + "slurmctld -i").c_str()) != 0 || std::system((env + "slurmd").c_str()) != 0) return;
        // Both daemons can be running before the node has registered. Only an idle node can take
        // jobs, so this waits for that state, pausing 20 seconds in all at most.
        for (int i = 0; i < 100 && !m_bUp; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            m_bUp = std::system((env + "sinfo -h -o %T 2>/dev/null | grep -q idle").c_str()) == 0;
        }
    }
    // Stops them in the reverse order of their start, munged last. A daemon that never wrote its
    // pid file reads as 0, which Stop ignores, so a half-started cluster is cleaned up too.
    ~OneNodeSlurm() {
        for (const char* pid : {"/d.pid", "/ctld.pid", "/munge/pid"}) Stop(std::atoi(ReadFile(m_dir + pid).c_str()));
    }
    bool Up() const { return m_bUp; }
    std::string Conf() const { return m_dir + "/slurm.conf"; }
    std::string Logs() const { return ReadFile(m_dir + "/ctld.log") + ReadFile(m_dir + "/d.log"); }

private:
    std::string m_dir;
    bool m_bUp = false;
};

TEST(SlurmCapture, AJobArrayOnAOneNodeClusterAndItsJoinGiveOneCapture) {
    if (std::system("command -v slurmctld slurmd munged sbatch >/dev/null") != 0)
        GTEST_SKIP() << "needs slurmctld, slurmd, slurm-client and munge (scripts/install-deps.sh)";
    if (getuid() != 0) GTEST_SKIP() << "the test's slurmd runs jobs as root";
    testmedia::TempDir dir;
    OneNodeSlurm slurm(dir);
    ASSERT_TRUE(slurm.Up()) << slurm.Logs();
    const std::string out = dir / "cluster.mkv";
    const std::string env = "SLURM_CONF=" + slurm.Conf() + " ";
    // SLURM_CONF stands in front of the script so that the client commands it runs talk to this
    // cluster and not to one the machine may belong to.
    const Shell r = RunShell(env + "LUMARIS=" + Lumaris() + " " + Tool("slurm-capture.sh") + " " + out + " --chunks 2 " + kRange, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The join job removes the parts' folder last.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto partsLeft = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string().rfind(".slurm-capture", 0) == 0) return true;
        return false;
    };
    // Waits for both signs, the output present and the parts' folder gone, since the file may
    // exist while the join is still writing it.
    while ((partsLeft() || !std::filesystem::exists(out)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const std::string log = ReadFile(out + ".join.out");
    ASSERT_FALSE(partsLeft()) << "the join did not run: " << log << slurm.Logs();
    // The chunk lines are looked for in the join job's own output file, as that job runs under
    // slurmd and not under the shell whose stderr was kept.
    for (const char* chunk : {"chunk 0: ", "chunk 1: "}) EXPECT_NE(log.find(chunk), std::string::npos) << log;
    ExpectOneCapture(out, dir);
}

// Where Slurm is not installed, sbatch is played by a small script that runs an array's tasks with the
// variables Slurm sets, and a dependent job only after them.
TEST(SlurmCapture, TheArrayAndTheJoinThatWaitsForItGiveOneCapture) {
    testmedia::TempDir dir;
    const std::string bin = dir / "bin", calls = dir / "sbatch-calls.txt";
    std::filesystem::create_directories(bin);
    // Each call's arguments are logged for the checks below; the raw string is interrupted to
    // insert the log's path. For --array=0-2 the script strips "0-", adds one and runs three tasks
    // in turn, stopping at the first failure. It then prints 1001 as the job id, and a job without
    // an array is refused unless it depends on afterok:1001.
    WriteScript(bin + "/sbatch", R"(#!/bin/bash
set -e
echo "$*" >> )" + calls + R"(
array="" chdir=. wrap="" dep="" vars=""
while [ $# -gt 0 ]; do
  case "$1" in
    --parsable | --job-name=* | --output=*) shift ;;
    --array=*) array=${1#--array=}; shift ;;
    --chdir=*) chdir=${1#--chdir=}; shift ;;
    --export=ALL,*) vars=${1#--export=ALL,}; shift ;;
    --dependency=*) dep=${1#--dependency=}; shift ;;
    --wrap) wrap=$2; shift 2 ;;
    *) break ;;
  esac
done
cd "$chdir"
if [ -n "$array" ]; then
  n=$((${array#0-} + 1))
  for k in $(seq 0 $((n - 1))); do
    env ${vars//,/ } SLURM_ARRAY_JOB_ID=1001 SLURM_ARRAY_TASK_ID=$k SLURM_ARRAY_TASK_COUNT=$n bash "$@" || exit 1
  done
  echo 1001
else
  [ "$dep" = afterok:1001 ] || { echo "join without afterok on the array: $dep" >&2; exit 1; }
  bash -c "$wrap"
  echo 1002
fi
)");
    const std::string out = dir / "slurm.mkv";
    const Shell r = RunShell("PATH=" + bin + ":$PATH LUMARIS=" + Lumaris() + " " + Tool("slurm-capture.sh") + " " + out +
                                 " --chunks 3 " + kRange,
                             dir);
    ASSERT_EQ(r.exitCode, 0) << r.err << ReadFile(calls);
    const std::string submitted = ReadFile(calls);
    // Three chunks are tasks 0 to 2, as the array's range includes both ends.
    EXPECT_NE(submitted.find("--array=0-2"), std::string::npos) << submitted;
    EXPECT_NE(submitted.find("--dependency=afterok:1001"), std::string::npos) << submitted;
    // Here the join runs inside the sbatch call and inherits its stderr, so the chunk lines are in
    // r.err and not in a job's output file.
    for (const char* chunk : {"chunk 0: ", "chunk 1: ", "chunk 2: "}) EXPECT_NE(r.err.find(chunk), std::string::npos) << r.err;
    ExpectOneCapture(out, dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".slurm-capture", 0), 0u) << "parts left: " << entry.path();
}

TEST(SlurmCapture, ATaskOutsideAJobArraySaysSo) {
    testmedia::TempDir dir;
    // env -u removes the variable even when the tests themselves run inside a job array.
    const Shell r = RunShell("env -u SLURM_ARRAY_TASK_ID LUMARIS_PARTS=" + dir.Path() + " " + Tool("slurm-capture.sbatch"), dir);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("run as a task of a job array"), std::string::npos) << r.err;
}

}  // namespace
