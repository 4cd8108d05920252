#include "shared/network/logging/ConnectionLineLog.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using shared::ConnectionLineLog;

// A program of this user's (a web page that found the port) connects and leaves again and again: the log
// keeps the first lines of each kind and the counts, not a line per connection.
TEST (ConnectionLineLog, ConnectionsThatComeAndGoWithoutEndAreWrittenOnceAMinuteAndCounted)
{
    tavra::test::LogCapture log;

    {
        ConnectionLineLog lines;

        for (int id = 1; id <= 1000; ++id)
        {
            lines.write ("NetworkController::onConnectionMade " + juce::String (id));
            lines.write ("Closing connection from 127.0.0.1: bad frame header");
            lines.write ("NetworkController::onConnectionLost " + juce::String (id));
        }

        EXPECT_EQ (log.countStartingWith ("NetworkController::onConnectionMade "), 1);
        EXPECT_EQ (log.countStartingWith ("Closing connection from 127.0.0.1"), 1);
        EXPECT_EQ (log.countStartingWith ("NetworkController::onConnectionLost "), 1);
    }

    EXPECT_EQ (log.countStartingWith ("... 999 more lines like \"NetworkController::onConnectionMade #\" in the last minute"), 1);
    EXPECT_EQ (log.countStartingWith ("... 999 more lines like \"Closing connection from #.#.#.#: bad frame header\" in the last minute"), 1);
}
