// The studio's door: the one thread that holds every connection, reads
// each request within fixed limits of size and time before anyone is
// trusted, checks who sends it from its head alone, and only then reads
// its body and hands the whole request to a pool of workers. A slow or
// idle connection costs a few kilobytes and no worker; nothing is read
// for a sender who holds no key; every answer to a signed request is
// signed. Stopping closes every connection at once.
#ifndef XBM2GTB_DOOR_H
#define XBM2GTB_DOOR_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

struct DoorSettings {
    std::string key;                     // the token: what requests are signed with
    std::size_t largestUpload = 64u << 20;   // a body sent to /api/upload...
    std::size_t largestRequest = 16u << 20;  // a body sent anywhere else in /api/
    std::size_t bodyBudget = 160u << 20;     // every body being read at once
    int workers = 8;
    std::size_t mostConnections = 2000;
    std::chrono::milliseconds readTimeout{5000};   // the longest wait for any byte
    std::chrono::milliseconds headTimeout{10000};  // for the whole head, from the start
    std::chrono::milliseconds bodyTimeout{120000}; // for the whole body
};

// A whole request, checked, as HTTP/1.1 text with its body's length
// stated; the answer is the HTTP response text to send.
using DoorHandler = std::function<std::string(const std::string& request)>;

class Door {
public:
    explicit Door(DoorSettings settings);
    ~Door();  // waits for the workers

    // Takes a free port on 127.0.0.1. False with a one-line reason.
    bool Listen(std::string& error);
    int port() const { return port_; }

    // Answers requests until Stop is called.
    void Serve(const DoorHandler& handler);

    // From any thread, a signal handler's too: closes the listening socket
    // and every connection; Serve returns at once, and a request being
    // answered is dropped when its answer comes.
    void Stop();

    // Whether a worker is still answering a request.
    bool Busy() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = -1;
};

#endif
