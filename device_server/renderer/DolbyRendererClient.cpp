/*
 * Turns the renderer's layout items into calls to the owner and keeps the newest one. The item is
 * stored before the callbacks run, and the lock is released by then, so a callback may call
 * getLastLayout().
 */
#include "device_server/renderer/DolbyRendererClient.h"

DolbyRendererClient::DolbyRendererClient (LayoutsCallback layouts, ActiveLayoutCallback activeLayout,
                                          DisconnectedCallback disconnected, ReadCallback read, const std::string& clientName)
    : Dolby::Comms::Client (clientName),
      layoutsCallback (std::move (layouts)),
      activeLayoutCallback (std::move (activeLayout)),
      disconnectedCallback (std::move (disconnected)),
      readCallback (std::move (read))
{
}

std::optional<Dolby::Comms::MonitoringSpeakerLayout> DolbyRendererClient::getLastLayout() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A copy, so the caller can alter it while the connection thread stores a newer item.
    return last;
}

void DolbyRendererClient::onMonitoringSpeakerLayout (const Dolby::Comms::MonitoringSpeakerLayout& layout, std::uint32_t receivedStatus)
{
    // 1 and 2 answer writes of our own; only the renderer's state counts.
    if (receivedStatus != 0)
        return;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        last = layout;
    }

    // The list goes first, so that whoever hears the active layout finds the new list in place.
    layoutsCallback (layout.isSwitchable ? layout.availableLayouts : std::vector<std::string>());

    // A position outside the names is passed over. The name is taken from the item itself, so the
    // active layout is reported even when the list above was handed over empty.
    if (layout.activeLayout >= 0 && (std::size_t) layout.activeLayout < layout.availableLayouts.size())
        activeLayoutCallback ((int) layout.activeLayout, layout.availableLayouts[(std::size_t) layout.activeLayout]);
}

void DolbyRendererClient::onDisconnected (bool)
{
    disconnectedCallback();
}

bool DolbyRendererClient::onReadHandled (std::size_t numBytes)
{
    return readCallback == nullptr || readCallback (numBytes);
}
