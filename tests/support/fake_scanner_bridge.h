#pragma once

#include "services/scanner_bridge.h"

#include <functional>

/// A scanner bridge whose start and stop run what the test gives them; either may throw to fail.
class FakeScannerBridge : public ScannerBridge
{
public:
    std::function<void()> onStart;
    std::function<void()> onStop;

    QCoro::Task<> start() override
    {
        if (onStart)
            onStart();
        co_return;
    }
    QCoro::Task<> stop() override
    {
        if (onStop)
            onStop();
        co_return;
    }
};
