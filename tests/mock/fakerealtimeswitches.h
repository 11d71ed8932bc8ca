#pragma once

#include <array>

#include "curfew/actions/realtimecontrol.h"

// Switches a test sets directly, in the order of RealTimeGroup.
class FakeRealTimeSwitches : public RealTimeSwitches {
public:
    std::array<int, 7> options{};
    int option(RealTimeGroup group) const override { return options[size_t(group)]; }
    void set(RealTimeGroup group, int option) { options[size_t(group)] = option; }
};
