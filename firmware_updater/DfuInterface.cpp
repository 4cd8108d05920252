#include "firmware_updater/DfuInterface.h"

#include <utility>

namespace Dfu
{
    bool DfuInterface::beginUpgrade (FirmwareImage& imageToWrite, CompletionCallback callback, std::atomic<double>* progressValue)
    {
        if (busy.exchange (true))
            return false;

        image = &imageToWrite;
        onComplete = std::move (callback);
        progress = progressValue;
        return true;
    }

    void DfuInterface::abandonUpgrade()
    {
        image = nullptr;
        onComplete = nullptr;
        busy = false;
    }

    void DfuInterface::completeUpgrade (int result)
    {
        // The callback may start the next run at once: it is taken, and the backend freed, before it runs.
        image = nullptr;
        auto callback = std::move (onComplete);
        onComplete = nullptr;
        busy = false;

        if (callback)
            callback (result);
    }
}
