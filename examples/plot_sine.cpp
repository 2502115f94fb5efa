// Logs a few hundred values under send numbers, one per step, as a simulation or a measuring
// loop would: a sine in column A, a damped cosine in column B, and the step's label in column C.
//
//   plot_sine [DIRECTORY] [STEPS] [MILLISECONDS]
//
// orinsheet puts each value below the last one of its column; its page (http://127.0.0.1:8500/)
// draws columns A and B as line charts while they fill. STEPS is 400 and MILLISECONDS, the pause
// after each step, 5 unless given.
#include <orlk.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : ".";
    const int steps = argc > 2 ? std::atoi(argv[2]) : 400;
    const int pause = argc > 3 ? std::atoi(argv[3]) : 5;
    ORLKInit(directory.data());
    theSession->setMessageMode(ORLK::MESSAGE_OFF);

    const double pi = std::acos(-1.0);
    for (int step = 0; step < steps; ++step) {
        const double t = step / 40.0;
        ORLKSend(1, std::sin(2 * pi * t / 2.5));
        ORLKSend(2, std::exp(-t / 6) * std::cos(2 * pi * t));
        if (step % 50 == 0) {
            std::string label = "step " + std::to_string(step);
            ORLKSend(3, label.data());
        }
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    return 0;
}
