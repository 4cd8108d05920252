#pragma once

#include "shared/logging/RepeatedLineLog.h"

namespace shared
{
    /** Lines about connections that come and go (made, lost, closed for a bad frame), counted by what
        they say without their numbers, for this user's connections as for everybody else's: the first
        line of a kind in a minute is written and the rest told in one summary,

            ... 3000 more lines like "NetworkController::onConnectionMade #" in the last minute

        so that a program of this user's (a web page that finds the port) cannot fill the log by
        connecting again and again. Any thread.
    */
    class ConnectionLineLog
    {
    public:
        static constexpr size_t maxKinds = 32;

        ConnectionLineLog();

        void write (const juce::String& line);

        /** One for the lines that no longer object owns (each connection's own). */
        static ConnectionLineLog& forAll();

        /** The line with each run of digits as '#'. */
        static juce::String kindOf (const juce::String& line);

    private:
        RepeatedLineLog lines;
    };
}
