// Writes the device tree the control program's tests bind to, captured from the device server with the
// simulated TAVRA. Run it through scripts/update-fixture-device-tree.sh (inside the private test network):
//
//   capture_device_tree <file>

#include "tests/support/control_app/DeviceTreeCapture.h"
#include "tests/support/control_app/FixtureTreeXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <exception>

namespace
{
    /** Keeps the device server's log lines; they are printed only when the capture fails. */
    struct KeptLog : public juce::Logger
    {
        KeptLog()            { juce::Logger::setCurrentLogger (this); }
        ~KeptLog() override  { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override    { lines.add (message); }

        juce::StringArray lines;
    };
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    KeptLog log;

    try
    {
        const auto node = tavra::test::DeviceTreeCapture::capture();
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (tavra::test::FixtureTreeXml::write (node)))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n%s\n", log.lines.joinIntoString ("\n").toRawUTF8(), e.what());
        return 1;
    }
}
