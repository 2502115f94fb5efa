// The spreadsheet side answering from a thread of its own while the test's thread waits in
// ORLKAsk: it takes the next request off the wire and answers it.
#ifndef ORINLINK_TESTS_ANSWERER_H
#define ORINLINK_TESTS_ANSWERER_H

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/udp_peer.h"

class Answerer {
public:
    // Answers the next request with `text` to port 4999, `delayMs` after it came.
    Answerer(UdpPeer& peer, std::string text, int delayMs = 0)
        : Answerer(peer, std::vector<std::string>{std::move(text)}, delayMs) {}

    // Answers the next requests in turn, one text each.
    Answerer(UdpPeer& peer, std::vector<std::string> texts, int delayMs)
        : thread_([&peer, texts, delayMs, this] {
              for (const std::string& text : texts) {
                  requests_.push_back(peer.receive(20000).value_or("<nothing>"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                  peer.send_to(4999, text);
              }
          }) {}
    ~Answerer() {
        if (thread_.joinable()) thread_.join();
    }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

    // The (first) request it answered, once it has answered all.
    const std::string& request() { return requests().front(); }
    const std::vector<std::string>& requests() {
        if (thread_.joinable()) thread_.join();
        return requests_;
    }

private:
    std::vector<std::string> requests_;
    std::thread thread_;
};

#endif
