#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** Starts other programs as processes of their own, without waiting for them.

        Programs reach it through get(); the platform's starter serves unless a test binds one of its
        own with set(). A program that does not exist, or cannot be started, is logged as
        "Cannot start <path>: <reason>" and reported as false.
    */
    class ProcessStarter
    {
    public:
        virtual ~ProcessStarter() = default;

        /** Starts the program with these arguments (none by default); true once it runs. */
        virtual bool startProcess (const juce::File& program, const juce::StringArray& arguments) = 0;

        /** The bound starter, else the platform's. */
        static ProcessStarter& get();

        /** Binds a starter (not owned); null gives the platform's back. */
        static void set (ProcessStarter* starter);

        /** The platform's own starter. */
        static ProcessStarter& getPlatformStarter();
    };
}
