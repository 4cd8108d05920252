#pragma once

/** Registers the interface creators of every product with the USB device manager's tables. Once per
    process; later calls do nothing. The manager calls it when it is created.
*/
void registerProductInterfaces();
