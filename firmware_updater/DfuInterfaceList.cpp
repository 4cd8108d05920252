#include "firmware_updater/DfuInterfaceList.h"

#include "firmware_updater/LibUSBInterface.h"
#include "firmware_updater/ThesyconInterface.h"

#include <algorithm>

namespace
{
    std::vector<std::unique_ptr<Dfu::DfuInterface>> productBackends()
    {
        std::vector<std::unique_ptr<Dfu::DfuInterface>> list;
        list.push_back (std::make_unique<LibUSBInterface>());
        list.push_back (std::make_unique<ThesyconInterface>());
        return list;
    }
}

DfuInterfaceList::DfuInterfaceList()
    : DfuInterfaceList (productBackends())
{
}

DfuInterfaceList::DfuInterfaceList (std::vector<std::unique_ptr<Dfu::DfuInterface>> list)
    : backends (std::move (list))
{
}

std::vector<DfuDeviceInfo> DfuInterfaceList::getAllDevices()
{
    std::vector<DfuDeviceInfo> devices;

    for (auto& backend : backends)
    {
        backend->rescan();
        backend->getDevices (devices);
    }

    // The driver's download takes the unit from the driver that runs it; writing past the driver would
    // race it (on Windows the USB DFU backend cannot open such a unit at all, so it never lists it).
    std::vector<DfuDeviceInfo> rows;

    for (const auto& row : devices)
    {
        const auto reachedThroughDriver = row.backendKind == DfuDeviceInfo::usbDfuBackend
            && std::any_of (devices.begin(), devices.end(), [&row] (const DfuDeviceInfo& other)
               {
                   return other.backendKind == DfuDeviceInfo::driverBackend && other.isSameUnitAs (row);
               });

        if (! reachedThroughDriver)
            rows.push_back (row);
    }

    return rows;
}

bool DfuInterfaceList::upgrade (FirmwareImage& image, const DfuDeviceInfo& device,
                                Dfu::DfuInterface::CompletionCallback onComplete)
{
    for (auto& backend : backends)
    {
        if (backend->handles (device))
        {
            if (backend->upgrade (image, device, onComplete, &progress))
                return true;

            break;
        }
    }

    // The window waits for a result: it gets one even when nothing ran.
    if (onComplete)
        onComplete (-1);

    return false;
}
