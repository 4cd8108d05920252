/*
 * Lets one instance of the program run at a time: a later start passes its command line to the
 * running one and exits with 0, or with 1 if that one does not answer. Only the process that
 * becomes the instance enters the JUCE application loop.
 */
#include "MaronelDeviceManagerApplication.h"

#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    // Before any thread exists, so that the signals reach the watcher only.
    tavra::platform::TerminationSignals::blockInThisThread();

    juce::StringArray arguments;

    // Arguments holding spaces are quoted so that they stay whole in the joined line: a b becomes
    // "a b".
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (argv[i]).containsAnyOf (" \t\"") ? juce::String (argv[i]).quoted() : juce::String (argv[i]));

    tavra::platform::SingleInstance instance (MaronelDeviceManagerApplication::applicationName);

    switch (instance.claim (arguments.joinIntoString (" ")))
    {
        case tavra::platform::SingleInstance::Outcome::handedOver:
            return 0;

        case tavra::platform::SingleInstance::Outcome::failed:
            std::fprintf (stderr, "%s runs already but does not answer\n", MaronelDeviceManagerApplication::applicationName);
            return 1;

        case tavra::platform::SingleInstance::Outcome::becameInstance:
            break;
    }

    // createInstance is a plain function pointer, so its lambda cannot capture; the static pointer
    // carries the instance in, which outlives the application because main returns last.
    static tavra::platform::SingleInstance* theInstance = &instance;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new MaronelDeviceManagerApplication (theInstance); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
