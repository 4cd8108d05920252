#pragma once

#include "device_server/renderer/comms/logging/Output.h"

#include <functional>
#include <sstream>

namespace Dolby::Comms_Logging
{
    /** Collects the lines in a string of its own. */
    class StrOutput : public Output
    {
    public:
        StrOutput();

        /** Everything written so far, prefixes and line ends included. */
        std::string getText() const;

        void beginLine (int level, std::time_t time, const std::string& loggerName, bool timeStamps) override;

    protected:
        /** The text of the line being finished, without its prefix. */
        std::string currentMessage() const;

        int currentLevel = 0;
        std::time_t currentTime = 0;
        std::string currentLogger;

    private:
        std::ostringstream text;
        std::string::size_type messageStart = 0;
    };

    /** Hands each finished line to a callback: level, time, logger name and the message's text. The
        callback runs inside the line, so logging to this output from it is refused.
    */
    class CallbackOutput : public StrOutput
    {
    public:
        using Callback = std::function<void (int level, std::time_t time, const std::string& loggerName,
                                             const std::string& message)>;

        explicit CallbackOutput (Callback callback);

    protected:
        void finishLine() override;

    private:
        Callback callback;
    };

    /** Writes each finished line to standard error. */
    class SyslogOutput : public StrOutput
    {
    protected:
        void finishLine() override;
    };
}
