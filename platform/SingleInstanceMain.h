#pragma once

#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace tavra::platform
{
    /** The command line of a start as one text, each argument with blanks or quotes quoted again, so that a
        path with blanks reaches the running instance as one word. */
    inline juce::String joinArguments (int argc, char* argv[])
    {
        juce::StringArray words;

        for (int i = 1; i < argc; ++i)
        {
            const juce::String word (argv[i]);
            words.add (word.containsAnyOf (" \t\"") ? word.quoted() : word);
        }

        return words.joinIntoString (" ");
    }

    /** A program's main(): the first start runs Application, made with the instance; a later start hands
        its command line to the running one and ends. Application has a static applicationName and a
        constructor taking the SingleInstance*.

            int main (int argc, char* argv[])  { return tavra::platform::runAsSingleInstance<MyApplication> (argc, argv); }
    */
    template <typename Application>
    int runAsSingleInstance (int argc, char* argv[])
    {
        // Before any thread exists, so that the signals reach the watcher only.
        TerminationSignals::blockInThisThread();

        SingleInstance instance (Application::applicationName);

        switch (instance.claim (joinArguments (argc, argv)))
        {
            case SingleInstance::Outcome::handedOver:
                return 0;

            case SingleInstance::Outcome::failed:
                std::fprintf (stderr, "%s runs already but does not answer\n", Application::applicationName);
                return 1;

            case SingleInstance::Outcome::folderRefused:
                std::fprintf (stderr, "%s cannot start: %s\n", Application::applicationName, instance.getProblem().toRawUTF8());
                return 1;

            case SingleInstance::Outcome::becameInstance:
                break;
        }

        static SingleInstance* theInstance = &instance;
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Application (theInstance); };
        return juce::JUCEApplicationBase::main (argc, (const char**) argv);
    }
}
