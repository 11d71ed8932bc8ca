#pragma once

#include <memory>

class FrmTiming;

// The parts the meeting timer runs on, chosen once for the real program.
class TimingProgram {
public:
    TimingProgram();
    ~TimingProgram();
    TimingProgram(const TimingProgram &) = delete;
    TimingProgram &operator=(const TimingProgram &) = delete;

    FrmTiming &window();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
