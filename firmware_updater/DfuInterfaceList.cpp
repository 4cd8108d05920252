#include "firmware_updater/DfuInterfaceList.h"

#include "firmware_updater/LibUSBInterface.h"
#include "firmware_updater/ThesyconInterface.h"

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

    return devices;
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
