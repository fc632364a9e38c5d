#pragma once
// A small HTTP server on 127.0.0.1 for tests of the downloads: it listens on a free port from its
// construction to its destruction, answers one connection at a time with the reply its handler gives
// for the requested path, and records every path asked for. A stalled reply holds the connection
// open without a byte until the server is destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kel::test {

class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        bool sendLength = true; // without it the body ends when the connection closes
        bool stall = false;     // accept the request and never answer
    };
    using Handler = std::function<Reply(const std::string& path)>;

    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listen_ < 0) throw std::runtime_error("socket");
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(listen_);
            throw std::runtime_error("bind");
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~LocalHttpServer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        ::close(listen_);
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    void Run() {
        while (!Stopping()) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) continue;
            Serve(c);
            ::close(c);
        }
    }

    void Serve(int c) {
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (Stopping()) return;
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        const std::size_t s = request.find(' ');
        const std::size_t e = request.find(' ', s + 1);
        const std::string path = request.substr(s + 1, e - s - 1);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(path);
        }
        const Reply r = handler_(path);
        if (r.stall) {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_; });
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
        if (r.sendLength) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        head += "\r\n";
        if (!SendAll(c, head)) return;
        SendAll(c, r.body);
    }

    static bool SendAll(int c, const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            // The client may hang up early (a body it refuses): no SIGPIPE.
            const ssize_t n = ::send(c, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::vector<std::string> requests_;
};

} // namespace kel::test
