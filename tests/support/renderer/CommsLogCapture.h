#pragma once

#include "device_server/renderer/comms/logging/LoggerRegistry.h"
#include "device_server/renderer/comms/logging/StrOutput.h"

#include <mutex>
#include <string>
#include <vector>

namespace tavra::test
{
    /** Keeps the lines of one of the renderer link's loggers while it exists (from any thread), at the
        level given, then gives the logger its standard output and level back.
    */
    class CommsLogCapture
    {
    public:
        explicit CommsLogCapture (std::string loggerName,
                                  Dolby::Comms_Logging::Level level = Dolby::Comms_Logging::Level::warn)
            : name (std::move (loggerName)),
              output ([this] (int lineLevel, std::time_t, const std::string&, const std::string& message)
                      {
                          const std::lock_guard<std::mutex> lock (mutex);
                          lines.push_back (Dolby::Comms_Logging::levelWord (lineLevel) + message);
                      })
        {
            auto& registry = Dolby::Comms_Logging::LoggerRegistry::instance();
            registry.setOutput (name, &output);
            registry.setLevel (name, level);
        }

        ~CommsLogCapture()
        {
            auto& registry = Dolby::Comms_Logging::LoggerRegistry::instance();
            registry.setOutput (name, nullptr);
            registry.setLevel (name, Dolby::Comms_Logging::Level::warn);
        }

        /** Each line as its level word and message, e.g. "WARN  Unsuccessful socket select: Err code 111". */
        std::vector<std::string> getLines() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return lines;
        }

        bool containsStart (const std::string& start) const
        {
            for (const auto& line : getLines())
                if (line.rfind (start, 0) == 0)
                    return true;

            return false;
        }

    private:
        std::string name;
        mutable std::mutex mutex;
        std::vector<std::string> lines;
        Dolby::Comms_Logging::CallbackOutput output;
    };
}
