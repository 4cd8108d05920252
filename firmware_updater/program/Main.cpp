#include "firmware_updater/window/GuiAppApplication.h"
#include "platform/TerminationSignals.h"

int main (int argc, char* argv[])
{
    // Before any thread exists, so that a logout's SIGTERM reaches the application's watcher only.
    tavra::platform::TerminationSignals::blockInThisThread();

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new GuiAppApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
