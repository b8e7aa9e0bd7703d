// Runs a program with arguments and collects its exit code, standard output and standard
// error, for black-box tests of the command-line programs. A program without a slash is
// looked for on PATH ("ip").
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace testrun {

struct Result {
    int exitCode = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// stdin: what the program reads on its standard input (nothing: /dev/null).
inline Result run(const std::string& program, const std::vector<std::string>& args,
                  const std::string* stdinText = nullptr) {
    char outName[] = "/tmp/orvane-run-out-XXXXXX";
    char errName[] = "/tmp/orvane-run-err-XXXXXX";
    char inName[] = "/tmp/orvane-run-in-XXXXXX";
    int outFd = ::mkstemp(outName), errFd = ::mkstemp(errName);
    int inFd = -1;
    if (stdinText) {
        inFd = ::mkstemp(inName);
        if (::write(inFd, stdinText->data(), stdinText->size()) != static_cast<ssize_t>(stdinText->size()))
            std::abort();
        ::lseek(inFd, 0, SEEK_SET);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (inFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Result r;
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);
    if (inFd >= 0) {
        ::close(inFd);
        ::unlink(inName);
    }
    r.out = slurp(outName);
    r.err = slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    return r;
}

}  // namespace testrun
