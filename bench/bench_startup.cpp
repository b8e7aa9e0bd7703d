// The desktop program's start: from the start of the process to the first paint of its main
// window with a list of 255 devices, and its resident memory then, beside a bare Qt program
// that opens an empty window, in the same run and on the same platform (offscreen unless a
// display is given). Targets: the program's own work under 1 second above the bare window,
// under 150 MB resident.
#include "Comparison.h"
#include "RunProgram.h"
#include "ScratchDir.h"

#include "core/devicelist/DeviceListFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

const std::string kProgram = ORVANE_PATH;
const std::string kBare = BARE_WINDOW_PATH;

struct Folders {
    testsupport::ScratchDir root{"bench-startup"};
    std::string install = root.str() + "/install";
    Folders() {
        ::mkdir(install.c_str(), 0755);
        ::mkdir((root.str() + "/runtime").c_str(), 0700);
        setenv("XDG_CONFIG_HOME", (root.str() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root.str() + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root.str() + "/runtime").c_str(), 1);
        if (!getenv("DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<orvane::CorvidPtr> list;
        for (int i = 1; i <= 255; ++i)
            list.push_back(std::make_shared<orvane::CCorvid>("Device " + std::to_string(i),
                                                             "10.20." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1),
                                                             "00 11 22 33 44 55"));
        std::vector<uint8_t> bytes = orvane::WriteDeviceListFile(orvane::DEVICE_LIST_SIGNATURE, list);
        std::ofstream(install + "/CrvdDevLst.nx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

Folders& folders() {
    static Folders f;
    return f;
}

long g_rssKiB = 0;

// Starts a program that prints "first-paint-ms N rss-kib R" at its first paint and ends;
// true when the line came. The time is the caller's: spawn to the line.
bool startToFirstPaint(const std::string& program, const std::vector<std::string>& args, long* rss) {
    int out[2];
    if (::pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return false;
    }
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    long ms = 0;
    return std::sscanf(line.c_str(), "first-paint-ms %ld rss-kib %ld", &ms, rss) == 2;
}

bool program() {
    return startToFirstPaint(kProgram, {"--install-path", folders().install, "--report-first-paint"}, &g_rssKiB);
}

bool bare() {
    long rss = 0;
    return startToFirstPaint(kBare, {}, &rss);
}

void BM_ProgramToFirstPaint(benchmark::State& state) {
    folders();
    for (auto _ : state)
        if (!program())
            state.SkipWithError("the program did not report its first paint");
    state.counters["rss_MB"] = static_cast<double>(g_rssKiB) / 1024.0;
}
BENCHMARK(BM_ProgramToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BareWindowToFirstPaint(benchmark::State& state) {
    folders();
    for (auto _ : state)
        if (!bare())
            state.SkipWithError("the bare window did not report its first paint");
}
BENCHMARK(BM_BareWindowToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_startup", [] {
        folders();
        benchsupport::Comparison c = benchsupport::compareInTurns(program, bare, 5);
        if (!c.ok)
            throw std::runtime_error("a start failed");
        const double own = c.operationMs - c.bareMs;
        const double rssMB = static_cast<double>(g_rssKiB) / 1024.0;
        std::printf("start to first paint with 255 devices: %.0f ms; bare Qt window: %.0f ms; the program's own: %.0f ms "
                    "(target under 1000 ms): %s\n",
                    c.operationMs, c.bareMs, own, own < 1000 ? "met" : "NOT MET");
        std::printf("resident at the first paint: %.1f MB (target under 150 MB): %s\n", rssMB,
                    rssMB < 150 ? "met" : "NOT MET");
    });
}
