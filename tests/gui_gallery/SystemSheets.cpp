// The system panel bound to the fixture device, one picture per tab: GENERAL with the ADAT clock chosen and
// locked, AES ROUTING with one speaker unrouted, REMOTES from a state file of the sheet's own.

#include "RegisteredSheet.h"

#include "control_app/panels/room/RoomPanel.h"
#include "control_app/panels/system/SystemPanel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/models/ProfileTestSupport.h"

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

        /** The panel showing one tab; it owns the device it is bound to. */
        class SystemSheet : public juce::Component
        {
        public:
            explicit SystemSheet (int tabIndex) : device (loadFixtureDevice())
            {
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
                stateFile.replaceWithText (sheetRemoteClients);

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
        const RegisteredSheet systemAes ("system-aes", [] { return std::make_unique<SystemSheet> (1); });
        const RegisteredSheet systemRemotes ("system-remotes", [] { return std::make_unique<SystemSheet> (2); });
    }
}
