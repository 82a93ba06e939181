// CPlatformSocket: the TCP client the platform link's text protocols run over.
//
// A thin layer over POSIX sockets, reaching only the local machine (127.0.0.1). It sends whole
// commands, waits for a response with a real time limit, and hands back what one receive brings
// (the shell's responses are read as single receives, never reassembled). Sends never raise
// SIGPIPE when the shell has gone away.
#pragma once

#include <cstddef>
#include <cstdint>

class CPlatformSocket {
public:
    enum class OpenResult { Connected, CreateFailed, ConnectFailed };
    enum class WaitResult { Ready, TimedOut, Failed };

    CPlatformSocket() = default;
    ~CPlatformSocket();
    CPlatformSocket(const CPlatformSocket&) = delete;
    CPlatformSocket& operator=(const CPlatformSocket&) = delete;

    // Connects to 127.0.0.1:port; any open connection is closed first.
    OpenResult Open(uint16_t port);
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    // The system's error number of the last Open that failed (0 after a success).
    int OpenError() const { return m_OpenError; }

    // Sends every byte; false when the connection is closed or fails.
    bool Send(const char* data, size_t length);

    // Waits until a receive would not block (data or end of stream), at most `milliseconds`.
    WaitResult WaitReadable(int milliseconds);

    // One receive of at most `capacity` bytes; the count, 0 at end of stream, -1 on error.
    int Receive(char* buffer, size_t capacity);

    // Throws away bytes already waiting (a late answer to an earlier command); never blocks.
    // Returns how many bytes were dropped; `lineEnds`, when given, gets how many of them were
    // line feeds.
    size_t DiscardPending(size_t* lineEnds = nullptr);

private:
    int m_Fd = -1;
    int m_OpenError = 0;
};
