// CPlatformSocket over POSIX sockets.
#include "engine/services/PlatformSocket.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// Closing in the destructor releases the descriptor however the object ends; copying is deleted,
// so only one object ever closes a given descriptor.
CPlatformSocket::~CPlatformSocket() {
    Close();
}

CPlatformSocket::OpenResult CPlatformSocket::Open(uint16_t port) {
    // Reopening drops any previous connection first, so one object never holds two descriptors.
    Close();
    m_OpenError = 0;
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs started through exec.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_OpenError = errno;
        return OpenResult::CreateFailed;
    }
    // Commands are short and answered one at a time: send each at once.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc;
    // A connect interrupted by a signal is tried again until it succeeds or fails for another
    // reason.
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_OpenError = errno;
        close(fd);
        return OpenResult::ConnectFailed;
    }
    // The descriptor is stored only after a successful connect, so IsOpen stays false on every
    // failure path.
    m_Fd = fd;
    return OpenResult::Connected;
}

void CPlatformSocket::Close() {
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
}

bool CPlatformSocket::Send(const char* data, size_t length) {
    if (m_Fd < 0) {
        return false;
    }
    size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns writing to a closed peer into an EPIPE error instead of SIGPIPE; a
        // partial send moves `sent` forward and the rest is sent on the next pass.
        const ssize_t n = send(m_Fd, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A send that reports zero bytes counts as failure, so the loop cannot spin without making
        // progress.
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

CPlatformSocket::WaitResult CPlatformSocket::WaitReadable(int milliseconds) {
    if (m_Fd < 0) {
        return WaitResult::Failed;
    }
    pollfd entry{m_Fd, POLLIN, 0};
    for (;;) {
        // A negative `milliseconds` makes poll wait without limit; after EINTR, poll is called
        // again with the full time.
        const int rc = poll(&entry, 1, milliseconds);
        // A hang-up or socket error also makes poll return a positive count, so Ready can mean end
        // of stream or error, which the following Receive then reports as 0 or -1.
        if (rc > 0) {
            return WaitResult::Ready;
        }
        if (rc == 0) {
            return WaitResult::TimedOut;
        }
        if (errno != EINTR) {
            return WaitResult::Failed;
        }
    }
}

int CPlatformSocket::Receive(char* buffer, size_t capacity) {
    if (m_Fd < 0) {
        return -1;
    }
    for (;;) {
        const ssize_t n = recv(m_Fd, buffer, capacity, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<int>(n);
    }
}

size_t CPlatformSocket::DiscardPending(size_t* lineEnds) {
    if (lineEnds != nullptr) {
        *lineEnds = 0;
    }
    if (m_Fd < 0) {
        return 0;
    }
    size_t dropped = 0;
    char scrap[256];
    for (;;) {
        // MSG_DONTWAIT makes each recv return at once once nothing is left, so draining never
        // blocks, even on a blocking socket.
        const ssize_t n = recv(m_Fd, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n <= 0) {
            // Nothing waiting, an error, or end of stream: the next receive reports the latter.
            return dropped;
        }
        // For example, 300 waiting bytes come out as 256 and then 44; only the n bytes actually
        // received are searched for line feeds.
        dropped += static_cast<size_t>(n);
        if (lineEnds != nullptr) {
            *lineEnds += static_cast<size_t>(std::count(scrap, scrap + n, '\n'));
        }
    }
}
