/*
 * Fills the device manager's creator tables with the products' creators, behind a once_flag so
 * that several managers in one process, even on different threads, register them a single time.
 */
#include "device_server/models/ProductInterfaces.h"

#include "device_server/models/lumo/LumoUsbDeviceInterface.h"
#include "device_server/models/tavra/TeskUsbDeviceInterface.h"
#include "device_server/models/tavra_mini/TavraMiniUsbDeviceInterface.h"

#include <mutex>

void registerProductInterfaces()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        LumoUsbDeviceInterface::registerCreators();
        TavraMiniUsbDeviceInterface::registerCreators();
        TeskUsbDeviceInterface::registerCreators();
    });
}
