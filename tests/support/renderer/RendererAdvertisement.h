#pragma once

#include "platform/NotificationEvent.h"
#include "shared/network/discovery/DnsSdService.h"

#include <atomic>
#include <string>
#include <thread>

namespace tavra::test
{
    /** A renderer's DNS-SD service on the private network, registered by a thread of its own that lets
        the DNS-SD library do its work; withdrawn when destroyed.
    */
    class RendererAdvertisement
    {
    public:
        RendererAdvertisement (const std::string& serviceType, int port, const std::string& instanceName);
        ~RendererAdvertisement();

    private:
        void run();

        maronel::network::DnsSdService service;
        int port;
        std::string name;
        tavra::platform::NotificationEvent wake;
        std::atomic<bool> announced { false };
        std::atomic<bool> stopping { false };
        std::thread thread;
    };
}
