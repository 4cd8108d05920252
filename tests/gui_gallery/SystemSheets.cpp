// The system panel bound to the fixture device, one picture per tab: GENERAL with the ADAT clock chosen and
// locked, RENDERER as the fixture holds it (no renderer found) and connected to a typed address, AES
// ROUTING with one speaker unrouted, REMOTES from a state file of the sheet's own, with clients and without.

#include "RegisteredSheet.h"

#include "control_app/panels/room/RoomPanel.h"
#include "control_app/panels/system/SystemPanel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <tuple>

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        void setParameter (const juce::ValueTree& holder, const juce::String& name, const juce::var& value)
        {
            shared::tree::findParameter (holder, name).setProperty (ids::value, value, nullptr);
        }

        const juce::String sheetRemoteClients =
            "<Tavra><RemoteClients>"
            "<RemoteClient name=\"Studio iPad\" ipAddress=\"192.0.2.10\" accepted=\"1\" connected=\"1\"/>"
            "<RemoteClient name=\"Mix Room iPad\" ipAddress=\"192.0.2.11\" accepted=\"1\"/>"
            "<RemoteClient name=\"Guest iPad\" ipAddress=\"192.0.2.20\" accepted=\"0\"/>"
            "</RemoteClients></Tavra>";

        /** The renderer connected to an address typed in: "CustTrgt" and "MonFrmt" as the device server adds them. */
        void connectRendererToTypedAddress (const FixtureDevice& device)
        {
            auto renderers = device.state.getChildWithName ("Renderers");
            setParameter (renderers, "Trgt", 1);

            juce::ValueTree address ("vm");
            address.setProperty ("type", "range", nullptr).setProperty ("valType", "class juce::String", nullptr).setProperty ("vmId", 900, nullptr);
            address.appendChild (juce::ValueTree ("key").setProperty ("min", 0, nullptr).setProperty ("max", 31, nullptr).setProperty ("displayUnit", "", nullptr), nullptr);
            device.service->addValueModel (address);

            juce::ValueTree format ("vm");
            format.setProperty ("type", "lookup", nullptr).setProperty ("valType", "int", nullptr).setProperty ("vmId", 4, nullptr);

            for (const auto* name : { "5.1", "7.1.4" })
                format.appendChild (juce::ValueTree ("key").setProperty ("value", format.getNumChildren(), nullptr).setProperty ("name", name, nullptr), nullptr);

            device.service->addValueModel (format);

            for (const auto& [name, value, key] : { std::tuple<const char*, juce::var, int> { "CustTrgt", "192.0.2.40", 900 }, { "MonFrmt", 1, 4 } })
                renderers.appendChild (juce::ValueTree ("param").setProperty ("value", value, nullptr).setProperty ("key", key, nullptr).setProperty ("name", name, nullptr), nullptr);
        }

        /** The panel showing one tab; it owns the device it is bound to. */
        class SystemSheet : public juce::Component
        {
        public:
            explicit SystemSheet (int tabIndex, bool rendererConnected = false, const juce::String& remoteClients = sheetRemoteClients)
                : device (loadFixtureDevice())
            {
                if (rendererConnected)
                    connectRendererToTypedAddress (device);

                const auto system = device.state.getChildWithName ("System");
                const auto sources = system.getChildWithName ("ClockSources");
                setParameter (sources, "CurClkSrc", 1);
                setParameter (sources.getChildWithProperty (ids::index, 1), "ClkStatus", 2);

                const auto aesRouter = device.state.getChildWithName (ids::Routers).getChildWithProperty (ids::name, "AES Router");
                setParameter (aesRouter.getChildWithProperty (ids::index, 4), "Src", -1);

                // The remotes tab reads the file while it is built; it then stops polling, so the picture
                // never shows the state file of whoever runs the gallery.
                const auto stateFile = stateFolder.getChildFile ("Maronel/Tavra/state.xml");
                stateFile.getParentDirectory().createDirectory();
                stateFile.replaceWithText (remoteClients);

                {
                    const ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", stateFolder.getFolder().getFullPathName());
                    panel.setDevice (device.state, device.service);
                }

                panel.getRemotesTab()->stopTimer();
                panel.setCurrentTabIndex (tabIndex);
                addAndMakeVisible (panel);
                setSize (1200, 760);
            }

            void resized() override   { panel.setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            TemporaryFolder stateFolder;
            SystemPanel panel { AesOutputView::factoryFor<RoomPanel>() };
        };

        const RegisteredSheet systemGeneral ("system-general", [] { return std::make_unique<SystemSheet> (0); });
        const RegisteredSheet systemRenderer ("system-renderer", [] { return std::make_unique<SystemSheet> (1); });
        const RegisteredSheet systemRendererConnected ("system-renderer-connected", [] { return std::make_unique<SystemSheet> (1, true); });
        const RegisteredSheet systemAes ("system-aes", [] { return std::make_unique<SystemSheet> (2); });
        const RegisteredSheet systemRemotes ("system-remotes", [] { return std::make_unique<SystemSheet> (3); });
        const RegisteredSheet systemRemotesEmpty ("system-remotes-empty", []
        {
            return std::make_unique<SystemSheet> (3, false, "<Tavra><RemoteClients/></Tavra>");
        });
    }
}
