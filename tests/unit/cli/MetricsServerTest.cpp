// The exporter's HTTP server against clients that misbehave: a header flood, headers that
// trickle in, more connections than it takes, a connection kept open past its life; and its
// plain answers (methods, paths, HEAD, kept-alive requests). Counts are small and the limits
// short, so the attacks take well under a second each.
#include "HttpProbe.h"
#include "MetricsServer.h"
#include "WebConfig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using orvanectl::MetricsServer;
using orvanectl::ServerLimits;

namespace {

// The server's and the clients' loopback addresses: 127.19.<process>.1 and .2 upward.
std::string address(int host) {
    return "127.19." + std::to_string(1 + ::getpid() % 200) + "." + std::to_string(host);
}

const std::string kText = "# HELP orvane_exporter_devices Devices in the device list.\n"
                          "# TYPE orvane_exporter_devices gauge\norvane_exporter_devices 3\n";

class MetricsServerTest : public ::testing::Test {
protected:
    void serve(ServerLimits limits = {}, orvanectl::WebConfig web = {}) {
        m_server = std::make_unique<MetricsServer>(limits, web);
        std::string error;
        ASSERT_TRUE(m_server->bind(address(1), 0, error)) << error;
        m_server->publish(kText);
        ASSERT_TRUE(m_server->start(error)) << error;
    }
    httpprobe::Connection connect(int from = 2) {
        return httpprobe::Connection(address(1), m_server->port(), 2000, address(from));
    }
    httpprobe::Reply scrape(int from = 2) { return connect(from).get("/metrics"); }

    std::unique_ptr<MetricsServer> m_server;
};

TEST_F(MetricsServerTest, AnswersThePublishedTextAndPlainErrors) {
    serve();
    EXPECT_TRUE(m_server->loopback());
    httpprobe::Connection c = connect();
    httpprobe::Reply r = c.get("/metrics");
    ASSERT_EQ(r.status, 200) << r.head;
    EXPECT_EQ(r.body, kText);
    EXPECT_NE(r.head.find("Content-Type: text/plain; version=0.0.4; charset=utf-8"), std::string::npos) << r.head;
    // Requests after the first on a kept-alive connection are answered too, the newest text.
    m_server->publish("orvane_exporter_devices 4\n");
    for (int i = 0; i < 5; ++i) {
        r = c.get("/metrics");
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "orvane_exporter_devices 4\n");
        EXPECT_FALSE(r.closes);
    }
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        {"GET /other HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /metrics/../etc HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405},
        {"DELETE /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 405},
    };
    for (const Case& k : cases) {
        httpprobe::Connection one = connect();
        ASSERT_TRUE(one.send(k.request));
        EXPECT_EQ(one.read(2000).status, k.status) << k.request;
    }
    // A request line that is none: no text, the connection closed.
    httpprobe::Connection garbage = connect();
    ASSERT_TRUE(garbage.send("GARBAGE\r\n\r\n"));
    EXPECT_NE(garbage.read(2000).status, 200);
    EXPECT_TRUE(garbage.closedWithin(2000));
    httpprobe::Connection head = connect();
    ASSERT_TRUE(head.send("HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
    r = head.read(2000, true);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
}

TEST_F(MetricsServerTest, ABindThatTakesNoAddressSaysWhy) {
    MetricsServer first, second;
    std::string error;
    ASSERT_TRUE(first.bind(address(1), 0, error)) << error;
    // No port sharing: the second exporter on the same address and port fails.
    EXPECT_FALSE(second.bind(address(1), first.port(), error));
    EXPECT_NE(error.find("cannot listen on " + address(1)), std::string::npos) << error;
    EXPECT_FALSE(second.bind("no-such-host.invalid", 0, error));
    EXPECT_NE(error.find("cannot listen on no-such-host.invalid:0"), std::string::npos) << error;
    MetricsServer six;
    if (six.bind("::1", 0, error)) {
        EXPECT_TRUE(six.loopback());
    }
}

// Header lines beyond a connection's memory are answered 431 and the connection closed,
// whatever more the client sends; the server keeps its memory and answers the next client.
TEST_F(MetricsServerTest, AHeaderFloodIsCutAt431) {
    ServerLimits limits;
    limits.connectionMemory = 16 * 1024;
    serve(limits);
    const std::string line = "X-Filler: " + std::string(4000, 'x') + "\r\n";
    std::vector<std::thread> flooders;
    std::atomic<int> refused{0};
    for (int i = 0; i < 6; ++i)
        flooders.emplace_back([&, i] {
            httpprobe::Connection c = connect(2 + i);
            std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
            for (int k = 0; k < 8; ++k)
                request += line;
            c.send(request);
            // What it still sends after the server's answer goes nowhere; the send fails or is dropped.
            for (int k = 0; k < 200 && c.send(line, 500); ++k) {
            }
            const httpprobe::Reply r = c.read(2000);
            if (r.status == 431 || r.status == 0)
                ++refused;
            EXPECT_TRUE(r.status == 431 || r.status == 0) << r.head;
            EXPECT_TRUE(c.closedWithin(2000));
        });
    for (std::thread& t : flooders)
        t.join();
    EXPECT_EQ(refused, 6);
    // One reply of the flood arrives whole with its status.
    httpprobe::Connection c = connect(10);
    std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
    for (int k = 0; k < 8; ++k)
        request += line;
    ASSERT_TRUE(c.send(request + "\r\n"));
    EXPECT_EQ(c.read(2000).status, 431);
    EXPECT_EQ(scrape().status, 200);
}

// Headers that arrive a byte at a time are cut at the request's time-out, however steadily they
// trickle; scrapes meanwhile are answered at once.
TEST_F(MetricsServerTest, SlowHeadersAreCutAndDoNotHoldScrapes) {
    ServerLimits limits;
    limits.requestMs = 400;
    serve(limits);
    std::atomic<int> cut{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 10; ++i)
        slow.emplace_back([&] {
            httpprobe::Connection c = connect(3);
            const std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(1000, 's');
            const auto start = std::chrono::steady_clock::now();
            for (size_t k = 0; k < request.size(); ++k) {
                if (!c.send(request.substr(k, 1), 500) || c.closedWithin(40)) {
                    // Cut after the time-out, not before.
                    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
                    ++cut;
                    return;
                }
            }
        });
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(scrape().status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::thread& t : slow)
        t.join();
    EXPECT_EQ(cut, 10);
}

// More connections from one client than it may have are closed at once; another client is
// still answered. The idle ones are cut by the time-out.
TEST_F(MetricsServerTest, ConnectionsBeyondTheCapsAreRefused) {
    ServerLimits limits;
    limits.connectionsPerAddress = 4;
    limits.connections = 8;
    limits.threads = 1;  // the cap is split among the threads: one holds it whole
    limits.requestMs = 600;
    serve(limits);
    std::vector<httpprobe::Connection> idle;
    for (int i = 0; i < 12; ++i)
        idle.push_back(connect(4));
    int closedAtOnce = 0;
    for (httpprobe::Connection& c : idle)
        closedAtOnce += c.closedWithin(150);
    EXPECT_EQ(closedAtOnce, 8);
    EXPECT_EQ(scrape(5).status, 200);
    // The four kept are idle: cut by the request time-out.
    int cutLater = 0;
    for (httpprobe::Connection& c : idle)
        cutLater += c.isOpen() && c.closedWithin(2000);
    EXPECT_GE(cutLater, 4);
    // The whole cap: 4 clients of 2 connections each fill it; the next waits in the listen
    // queue until the idle ones are cut.
    std::vector<httpprobe::Connection> many;
    for (int i = 0; i < 8; ++i)
        many.push_back(connect(6 + i / 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    httpprobe::Connection extra = connect(20);
    ASSERT_TRUE(extra.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(extra.read(300).status, 0);
    EXPECT_EQ(extra.read(3000).status, 200);
}

// A kept-alive connection is told to close after half of its life, and one still open at its
// end is cut, however it reads.
TEST_F(MetricsServerTest, AConnectionsLifeIsBounded) {
    ServerLimits limits;
    limits.connectionMs = 600;
    limits.requestMs = 5000;
    serve(limits);
    httpprobe::Connection c = connect();
    httpprobe::Reply r = c.get("/metrics");
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.closes);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    r = c.get("/metrics");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.closes);
    EXPECT_TRUE(c.closedWithin(1000));

    // A request whose reply is never read, then silence: cut at the end of the life.
    httpprobe::Connection stuck = connect();
    ASSERT_TRUE(stuck.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(stuck.closedWithin(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST_F(MetricsServerTest, BasicAuthenticationAsksForTheUsersOfTheConfiguration) {
    orvanectl::WebConfig web;
    web.users["alice"] = orvanectl::MakeBcryptHash("s3cret", 4);
    ASSERT_FALSE(web.users["alice"].empty());
    web.headers.emplace_back("X-Frame-Options", "deny");
    serve({}, web);
    struct Case {
        std::string header;
        int status;
    };
    const Case cases[] = {
        {"", 401},
        {"Authorization: Basic YWxpY2U6czNjcmV0\r\n", 200},      // alice:s3cret
        {"Authorization: Basic YWxpY2U6czNjcmV0\r\n", 200},      // again, from the cache
        {"Authorization: Basic YWxpY2U6d3Jvbmc=\r\n", 401},      // alice:wrong
        {"Authorization: Basic Ym9iOnMzY3JldA==\r\n", 401},      // bob:s3cret
        {"Authorization: Basic YWxpY2U=\r\n", 401},              // alice, no colon
        {"Authorization: Basic !!!\r\n", 401},                   // not base64
        {"Authorization: Bearer YWxpY2U6czNjcmV0\r\n", 401},
    };
    for (const Case& k : cases) {
        const httpprobe::Reply r = connect().get("/metrics", k.header);
        EXPECT_EQ(r.status, k.status) << k.header;
        EXPECT_NE(r.head.find("X-Frame-Options: deny"), std::string::npos) << r.head;
        if (k.status == 401) {
            EXPECT_NE(r.head.find("WWW-Authenticate: Basic realm=\"orvanectl exporter\""), std::string::npos) << r.head;
            EXPECT_EQ(r.body.find("orvane_"), std::string::npos);
        } else {
            EXPECT_EQ(r.body, kText);
        }
    }
    // Unauthenticated, no other method or path tells anything either.
    EXPECT_EQ(connect().get("/").status, 401);
}

}  // namespace

namespace {

// Clients that send wrong passwords as fast as they are answered wait for bcrypt on a thread of
// its own (beyond 16 waiting, 503 at once): a scraper whose password was checked before is
// answered at once all the while.
TEST_F(MetricsServerTest, WrongPasswordsNeverHoldTheScrapes) {
    orvanectl::WebConfig web;
    web.users["alice"] = orvanectl::MakeBcryptHash("s3cret", 11);  // a check takes a good part of a second
    serve({}, web);
    const std::string alice = "Authorization: Basic YWxpY2U6czNjcmV0\r\n";
    ASSERT_EQ(connect().get("/metrics", alice, 10000).status, 200);  // checked once, then remembered
    std::atomic<bool> done{false};
    std::atomic<int> busy{0}, refused{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 20; ++i)
        guessers.emplace_back([&, i] {
            while (!done) {
                const int status =
                    connect(3 + i % 4).get("/metrics", "Authorization: Basic YWxpY2U6Z3Vlc3M=\r\n", 20000).status;
                busy += status == 503;
                refused += status == 401;
            }
        });
    for (int i = 0; i < 10; ++i) {
        const httpprobe::Reply r = connect(8).get("/metrics", alice, 1000);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, kText);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    done = true;
    for (std::thread& t : guessers)
        t.join();
    EXPECT_GT(busy, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
