// The spreadsheet side answering from a thread of its own while the test's thread waits in
// ORLKAsk: it takes the next request off the wire and answers it.
#ifndef ORINLINK_TESTS_ANSWERER_H
#define ORINLINK_TESTS_ANSWERER_H

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/udp_peer.h"

class Answerer {
public:
    // Answers the next request with `text` to port 4999, `delayMs` after it came.
    Answerer(UdpPeer& peer, std::string text, int delayMs = 0)
        : thread_([&peer, text, delayMs, this] {
              request_ = peer.receive(20000).value_or("<nothing>");
              std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
              peer.send_to(4999, text);
          }) {}
    ~Answerer() {
        if (thread_.joinable()) thread_.join();
    }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

    // The request it answered, once it has answered.
    const std::string& request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    std::string request_;
    std::thread thread_;
};

#endif
