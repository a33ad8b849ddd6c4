// The studio's door: the one thread that holds every connection, reads
// each request within fixed limits of size and time before anyone is
// trusted, checks who sends it from its head alone, and only then reads
// its body and hands the whole request to a pool of workers. Requests are
// parsed once, by Boost.Beast: what the checks decide on is what the
// handler gets. A slow or idle connection costs a few kilobytes and no
// worker; nothing is read for a sender who holds no key; every answer to
// a signed request is signed. Stopping closes every connection at once.
//
// The studio listens on a loopback address of its own, chosen at random
// for each run (127.x.y.z), so that its page's origin is new every time,
// and holds the same port on 127.0.0.1 and [::1], where "localhost" leads,
// so that no other user's program can stand in there.
#ifndef XBM2GTB_DOOR_H
#define XBM2GTB_DOOR_H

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

// A whole request, checked: its target is a plain path ("/api/show"),
// exactly what its signature covers.
struct DoorRequest {
    std::string method;    // GET, HEAD or POST
    std::string target;
    std::string body;
    std::string fileName;  // the X-File-Name field of an upload, as sent
    std::string task;      // the X-Task field: the page's name for a long request it follows
};

struct DoorAnswer {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::string location = "";  // where a redirect leads
};

using DoorHandler = std::function<DoorAnswer(const DoorRequest& request)>;

// The answer that refuses: {"error": sentence}.
DoorAnswer Refusal(int status, const std::string& sentence);

// Whether a target is a path in its one plain form: "/" and names between
// single slashes, no "." or ".." among them, no "%", query or fragment.
bool IsPlainPath(const std::string& target);

class Door {
public:
    explicit Door(DoorSettings settings);
    ~Door();  // waits for the workers

    // Takes the address and a free port. False with a one-line reason.
    bool Listen(std::string& error);
    // "127.41.7.201:38615": what the page's address and every request's
    // Host name.
    const std::string& host() const;

    // Answers requests until Stop is called.
    void Serve(const DoorHandler& handler);

    // From any thread: closes the listening sockets and every connection;
    // Serve returns at once, and a request being answered is dropped when
    // its answer comes.
    void Stop();

    // Whether a worker is still answering a request.
    bool Busy() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

#endif
