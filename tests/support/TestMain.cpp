#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs its tests on the JUCE message thread, as the programs themselves do.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    tavra::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
