#pragma once

#include "firmware_updater/DfuDeviceInfo.h"
#include "firmware_updater/FirmwareImage.h"

#include <atomic>
#include <functional>
#include <vector>

namespace Dfu
{
    /** A way of writing firmware to a device: each backend lists the devices it can update and writes an
        image to one of them on its own thread.
    */
    class DfuInterface
    {
    public:
        /** Called exactly once per started upgrade, from the backend's thread: 0 is success. */
        using CompletionCallback = std::function<void (int result)>;

        virtual ~DfuInterface() = default;

        /** Refreshes the backend's view of the bus before a listing. */
        virtual void rescan() = 0;

        /** Appends the devices this backend can update. */
        virtual void getDevices (std::vector<DfuDeviceInfo>& devices) = 0;

        /** Starts writing the image to the device on the backend's thread; the image is borrowed until the
            callback has run, and the fraction of bytes written (0 to 1) goes to `progress`. Returns false
            when nothing was started: the callback is then never called. */
        virtual bool upgrade (FirmwareImage& image, const DfuDeviceInfo& device, CompletionCallback onComplete,
                              std::atomic<double>* progress) = 0;

        /** Whether this backend owns the device. */
        virtual bool handles (const DfuDeviceInfo& device) const = 0;

    protected:
        /** Takes the run's image, callback and progress value; false while another run has not completed. */
        bool beginUpgrade (FirmwareImage& image, CompletionCallback onComplete, std::atomic<double>* progress);

        /** Forgets a run whose thread could not start: its callback is never called. */
        void abandonUpgrade();

        /** Ends the run, on the backend's thread: the image is no longer borrowed, the backend can take the next
            run, and the callback is called once with the result. */
        void completeUpgrade (int result);

        bool isUpgrading() const noexcept                { return busy; }
        FirmwareImage* getUpgradeImage() const noexcept  { return image; }

        std::atomic<double>* progress = nullptr;

    private:
        std::atomic<bool> busy { false };
        std::atomic<FirmwareImage*> image { nullptr }; // a backend's timer may read it on the message thread
        CompletionCallback onComplete;
    };
}
