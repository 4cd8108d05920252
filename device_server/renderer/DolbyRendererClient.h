#pragma once

#include "device_server/renderer/comms/client/Client.h"

#include <functional>
#include <mutex>
#include <optional>

/** The renderer protocol client of the Dolby Atmos Renderer: hands the speaker layouts it receives to
    its owner and keeps the last layout item, which a request to switch layouts is built from; after
    each read it asks its owner whether to read on. Callbacks run on the connection thread.
*/
class DolbyRendererClient : public Dolby::Comms::Client
{
public:
    /** The names as received; empty when the renderer does not let clients switch. */
    using LayoutsCallback = std::function<void (const std::vector<std::string>&)>;

    /** The active layout's position in the names, and its name as received. */
    using ActiveLayoutCallback = std::function<void (int, const std::string&)>;

    using DisconnectedCallback = std::function<void()>;

    /** The bytes of a read whose frames have been handled; false closes the link (none: read on). */
    using ReadCallback = std::function<bool (std::size_t)>;

    DolbyRendererClient (LayoutsCallback layouts, ActiveLayoutCallback activeLayout, DisconnectedCallback disconnected,
                         ReadCallback read = {}, const std::string& clientName = "Maronel TAVRA");

    std::optional<Dolby::Comms::MonitoringSpeakerLayout> getLastLayout() const;

    void onMonitoringSpeakerLayout (const Dolby::Comms::MonitoringSpeakerLayout& layout, std::uint32_t receivedStatus) override;
    void onDisconnected (bool unexpected) override;
    bool onReadHandled (std::size_t numBytes) override;
    void onStatus (int) override                                                        {}
    void onAccessError (std::uint32_t, std::uint32_t) override                          {}
    void onWriteInfo (std::uint32_t, const std::vector<std::uint32_t>&, std::uint32_t) override  {}

private:
    LayoutsCallback layoutsCallback;
    ActiveLayoutCallback activeLayoutCallback;
    DisconnectedCallback disconnectedCallback;
    ReadCallback readCallback;

    mutable std::mutex mutex;
    std::optional<Dolby::Comms::MonitoringSpeakerLayout> last;
};
