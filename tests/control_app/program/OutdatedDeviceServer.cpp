// A device server of an older version, for the control program's tests: it publishes the fixture TAVRA
// under the version written in "reported-version" beside its own file, quits on the quit command, and
// appends "started <process id>" and "quit command" to "server-events" there. The tests install it as
// MaronelDeviceManager beside the control program.

#include "device_server/app/NetworkDeviceServer.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/controller/NetworkControllerConfig.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

namespace
{
    juce::File ownFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    }

    void note (const juce::String& event)
    {
        ownFolder().getChildFile ("server-events").appendText (event + "\n");
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    note ("started " + juce::String ((int) ::getpid()));

    maronel::network::NetworkController controller (maronel::network::makeProgramControllerConfig(),
                                                    { 0, maronel::network::NodeType::Server, "Outdated MDM" });
    shared::CommandManager commands (controller.getMessageClientMap());
    NetworkDeviceServer server (controller);

    auto devices = server.getDevicesTree();
    devices.setProperty (shared::treeIds::version, ownFolder().getChildFile ("reported-version").loadFileAsString().trim(), nullptr);
    devices.appendChild (tavra::test::loadFixtureDevice().device.createCopy(), nullptr);

    commands.addCommand (devices, shared::CommandManager::quit, "Quit", [] (shared::CommandManager::Message&)
    {
        note ("quit command");
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    controller.start ({});
    juce::MessageManager::getInstance()->runDispatchLoop();
    controller.stop();
    return 0;
}
