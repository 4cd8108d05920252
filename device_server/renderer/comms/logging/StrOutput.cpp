/*
 * Collects lines in memory and remembers the level, time and logger of the current one, so that
 * derived outputs can pass on the bare message when the line is finished.
 */
#include "device_server/renderer/comms/logging/StrOutput.h"

#include <iostream>

namespace Dolby::Comms_Logging
{
    StrOutput::StrOutput() : Output (text, false) {}

    std::string StrOutput::getText() const
    {
        return text.str();
    }

    void StrOutput::beginLine (int level, std::time_t time, const std::string& loggerName, bool timeStamps)
    {
        Output::beginLine (level, time, loggerName, timeStamps);
        currentLevel = level;
        currentTime = time;
        currentLogger = loggerName;
        // The prefix is already in the text, so the message starts here: after "WARN  net - " in
        // an empty text, at 12.
        messageStart = text.str().size();
    }

    std::string StrOutput::currentMessage() const
    {
        return text.str().substr (messageStart);
    }

    CallbackOutput::CallbackOutput (Callback c) : callback (std::move (c)) {}

    void CallbackOutput::finishLine()
    {
        // Taken before the base adds the line end, which would otherwise become part of the
        // message.
        const auto message = currentMessage();
        StrOutput::finishLine();

        if (callback)
            callback (currentLevel, currentTime, currentLogger, message);
    }

    void SyslogOutput::finishLine()
    {
        const auto message = currentMessage();
        StrOutput::finishLine();
        std::cerr << levelWord (currentLevel) << currentLogger << " - " << message << std::endl;
    }
}
