/*
 * Looks up parts of a fixture device and prepares the state file for the remotes tab. The lookups
 * build on one another from device.state; a step that finds nothing gives an invalid ValueTree,
 * and searching that gives another, so a missing part shows as an invalid result at the end.
 * Elements from remoteClient can be joined, wrapped by stateWithClients and passed to
 * TemporaryStateFile::write.
 */
#pragma once

#include "control_app/panels/room/RoomPanel.h"
#include "control_app/panels/system/SystemPanel.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureQueries.h"
#include "tests/support/models/ProfileTestSupport.h"

// What the system panel's tests share: the fixture's places the tabs bind, and a state file of their own.
namespace tavra::test::system
{
    namespace ids = shared::treeIds;

    inline juce::ValueTree systemOf (const FixtureDevice& device)
    {
        return device.state.getChildWithName (juce::Identifier (parameterNames::system));
    }

    inline juce::ValueTree routersOf (const FixtureDevice& device)
    {
        return device.state.getChildWithName (ids::Routers);
    }

    inline juce::ValueTree aesRouterOf (const FixtureDevice& device)
    {
        return routersOf (device).getChildWithProperty (ids::name, parameterNames::aesRouter);
    }

    inline juce::ValueTree clockSourcesOf (const FixtureDevice& device)
    {
        return systemOf (device).getChildWithName (juce::Identifier (parameterNames::clockSources));
    }

    // Matches the index property, not the position among the children.
    inline juce::ValueTree clockSourceOf (const FixtureDevice& device, int id)
    {
        return clockSourcesOf (device).getChildWithProperty (ids::index, id);
    }

    /** The speaker layout the program gives the AES routing tab. */
    inline AesOutputView::Factory roomView()
    {
        return AesOutputView::factoryFor<RoomPanel>();
    }

    /** A configuration folder of its own, holding the state file the remotes tab reads. */
    struct TemporaryStateFile
    {
        juce::File file() const   { return folder.getChildFile ("Maronel/Tavra/state.xml"); }

        void write (const juce::String& text) const
        {
            // Makes the missing levels above the file as well.
            file().getParentDirectory().createDirectory();
            file().replaceWithText (text, false, false, nullptr);
        }

        // Declared before configHome, whose initialiser reads its path: members are built in this
        // order and destroyed in reverse.
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
    };

    // The texts go in as they are, so a name with a quote or an ampersand must come already
    // escaped. An unconnected client has no connected attribute, while accepted is written either
    // way.
    inline juce::String remoteClient (const juce::String& name, const juce::String& address, bool accepted, bool connected = false)
    {
        return "<RemoteClient name=\"" + name + "\" ipAddress=\"" + address + "\" accepted=\"" + (accepted ? "1" : "0") + "\""
               + (connected ? " connected=\"1\"" : "") + "/>";
    }

    inline juce::String stateWithClients (const juce::String& clients)
    {
        return "<Tavra><Windows theme=\"dark\"/><RemoteClients>" + clients + "</RemoteClients></Tavra>";
    }
}
