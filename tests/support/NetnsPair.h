// Two network namespaces of this test process joined by a veth pair: the devices' side and
// the searcher's side of a LAN, for the discovery tests, which never touch an interface of
// the machine. The names carry the process id and a counter, so tests running side by side
// never meet; both namespaces (and with them the veth pair) go when the object goes.
//
// The devices' IPv4 addresses stay on the loopback interface of the devices' namespace
// (127.0.0.0/8); the veth ends carry no IPv4 address at all.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace testsupport {

class NetnsPair {
public:
    NetnsPair() {
        static std::atomic<int> counter{0};
        std::string tag = std::to_string(::getpid()) + "x" + std::to_string(counter++);
        m_devices = "orvws-" + tag + "-dev";
        m_searcher = "orvws-" + tag + "-scan";
        m_deviceIf = "wd" + tag;
        m_searchIf = "ws" + tag;
        if (m_deviceIf.size() > 15) {
            m_whyNot = "interface names too long for this process id";
            return;
        }
        const char* noNamespaces = "cannot make network namespaces (needs root and iproute2's ip)";
        if (!sh("ip netns add " + m_devices)) {
            m_whyNot = noNamespaces;
            return;
        }
        m_haveDevices = true;
        if (!sh("ip netns add " + m_searcher)) {
            m_whyNot = noNamespaces;
            return;
        }
        m_haveSearcher = true;
        if (!sh("ip link add " + m_deviceIf + " netns " + m_devices + " type veth peer name " + m_searchIf + " netns " +
                m_searcher) ||
            !sh("ip -n " + m_devices + " link set lo up") || !sh("ip -n " + m_searcher + " link set lo up") ||
            !sh("ip -n " + m_devices + " link set " + m_deviceIf + " up") ||
            !sh("ip -n " + m_searcher + " link set " + m_searchIf + " up")) {
            m_whyNot = "cannot make a veth pair between two network namespaces (veth support missing?)";
            return;
        }
        m_available = true;
    }
    ~NetnsPair() {
        if (m_haveDevices)
            sh("ip netns del " + m_devices);
        if (m_haveSearcher)
            sh("ip netns del " + m_searcher);
    }
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    bool available() const { return m_available; }
    const std::string& whyNot() const { return m_whyNot; }

    const std::string& devicesNamespace() const { return m_devices; }
    const std::string& searcherNamespace() const { return m_searcher; }
    const std::string& devicesInterface() const { return m_deviceIf; }
    const std::string& searcherInterface() const { return m_searchIf; }

    // Runs fn on a thread of its own that has entered the namespace, and waits for it. The
    // threads fn starts stay in that namespace: a simulated fleet made here listens there.
    template <class F>
    void runIn(const std::string& ns, F&& fn) const {
        std::exception_ptr failure;
        std::thread t([&] {
            try {
                enter(ns);
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        t.join();
        if (failure)
            std::rethrow_exception(failure);
    }
    template <class F>
    void onDevices(F&& fn) const {
        runIn(m_devices, std::forward<F>(fn));
    }
    template <class F>
    void onSearcher(F&& fn) const {
        runIn(m_searcher, std::forward<F>(fn));
    }

    // Moves the calling thread (in a forked child: the whole process) into the namespace.
    static void enter(const std::string& ns) {
        int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw std::runtime_error("cannot enter the network namespace " + ns);
        }
        ::close(fd);
    }

    // "ip netns exec NS" before a command line.
    std::string execIn(const std::string& ns) const { return "ip netns exec " + ns + " "; }

private:
    static bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    std::string m_devices, m_searcher, m_deviceIf, m_searchIf, m_whyNot;
    bool m_haveDevices = false, m_haveSearcher = false, m_available = false;
};

}  // namespace testsupport
