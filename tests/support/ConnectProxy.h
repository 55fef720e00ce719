#pragma once
#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// How a test row reaches its server.
enum class ProxyKind { None, Open, Refusing };

// A forward proxy on loopback, on threads of its own: a CONNECT to 127.0.0.1 opens a tunnel (what
// an https request through a proxy uses), a request naming an absolute http URL on 127.0.0.1 is
// passed on in origin form and the two ends relayed. A refusing proxy answers every request with
// `refusal` (a 407) and closes. While a ProxyEnvironment lives, this process's requests go through
// it.
class ConnectProxy final {
public:
    explicit ConnectProxy(bool refusing = false);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    [[nodiscard]] bool start();
    [[nodiscard]] QByteArray url() const;
    // Requests it took: tunnels opened or requests passed on (or refused).
    [[nodiscard]] int requests() const { return requestCount.load(); }

    // Set before start(): a refusing proxy's answer, and the answer that opens a tunnel.
    QByteArray refusal = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"tests\"\r\n"
                         "Content-Length: 0\r\nConnection: close\r\n\r\n";
    QByteArray tunnelOpened = "HTTP/1.1 200 Connection established\r\n\r\n";

private:
    void acceptLoop();
    void serve(int client);

    const bool refusing;
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> requestCount{0};
    std::mutex workersMutex;
    std::vector<std::thread> workers;
    std::thread acceptor;
};

// Points http_proxy and https_proxy at `proxy` with no NO_PROXY (the tests' environment names
// loopback there), and puts all three back when destroyed.
class ProxyEnvironment final {
public:
    explicit ProxyEnvironment(const QByteArray& proxyUrl);
    ~ProxyEnvironment();
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, QByteArray>> saved;
};
