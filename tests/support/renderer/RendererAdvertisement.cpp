/*
 * Announces a DNS-SD service from its own thread, which then keeps processing it, waiting on the
 * wake event whenever process returns false.
 */
#include "tests/support/renderer/RendererAdvertisement.h"
#include "tests/support/MessageLoop.h"

namespace tavra::test
{
    RendererAdvertisement::RendererAdvertisement (const std::string& serviceType, int p, const std::string& instanceName)
        : service (serviceType), port (p), name (instanceName)
    {
        thread = std::thread ([this] { run(); });
        waitUntil ([this] { return announced.load(); });
    }

    RendererAdvertisement::~RendererAdvertisement()
    {
        // The flag goes up before the signal, so the woken thread sees it; withdrawing after the
        // join leaves the service to one thread at a time.
        stopping = true;
        wake.signal();
        thread.join();
        service.withdraw();
    }

    void RendererAdvertisement::run()
    {
        while (! stopping)
        {
            if (! announced)
            {
                service.announce (port, juce::String::fromUTF8 (name.data(), (int) name.size()));
                announced = true;
            }

            if (! service.process (wake))
                wake.wait (100);
        }
    }
}
