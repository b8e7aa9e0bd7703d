// A run of a program that goes on while the test talks to it (a simulator, say), its output
// in temporary files. testrun::run serves the runs that end by themselves.
#pragma once

#include "RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testrun {

class BackgroundProgram {
public:
    BackgroundProgram(const std::string& program, std::vector<std::string> args) {
        char folder[] = "/tmp/orvane-bg-XXXXXX";
        if (!mkdtemp(folder))
            throw std::runtime_error("no temporary folder");
        m_folder = folder;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (m_folder + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (m_folder + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProgram() {
        if (m_pid > 0 && m_code == kRunning) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (const char* f : {"/out", "/err"})
            ::unlink((m_folder + f).c_str());
        ::rmdir(m_folder.c_str());
    }

    std::string out() const { return testrun::slurp(m_folder + "/out"); }
    std::string err() const { return testrun::slurp(m_folder + "/err"); }

    // The first line, once the program has written it (empty when it ended first).
    std::string firstLine(int timeoutMs = 10000) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            std::string text = out();
            size_t end = text.find('\n');
            if (end != std::string::npos)
                return text.substr(0, end);
            if (exitCode(0) != kRunning)
                return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

    // The exit code, kRunning while it runs after the wait, or -2 when it died of a signal.
    int exitCode(int timeoutMs = 10000) {
        for (int waited = 0; m_code == kRunning && m_pid > 0; waited += 10) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            else if (waited >= timeoutMs)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_code;
    }

    void signal(int sig) const { ::kill(m_pid, sig); }

    static constexpr int kRunning = -1;

private:
    std::string m_folder;
    pid_t m_pid = -1;
    int m_code = kRunning;
};

}  // namespace testrun
