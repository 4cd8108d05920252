#pragma once

#include "device_server/renderer/comms/logging/LoggerRegistry.h"

#include <sstream>
#include <string>

namespace Dolby::Comms_Logging
{
    /** A handle on a named logger, held by each object that logs. A statement below the logger's level
        costs one comparison and formats nothing.
    */
    class Logger
    {
    public:
        explicit Logger (const std::string& name);
        Logger (const Logger& other);
        ~Logger();

        Logger& operator= (const Logger&) = delete;

        bool isEnabled (Level level) const noexcept     { return (int) level <= record->level.load (std::memory_order_relaxed); }

        /** Writes one line of the parts (anything a stream can print), when the level lets it through. */
        template <typename... Parts>
        void log (Level level, const Parts&... parts) const
        {
            if (! isEnabled (level))
                return;

            std::ostringstream text;
            (text << ... << parts);
            writeLine (level, text.str());
        }

        template <typename... Parts> void fatal (const Parts&... p) const  { log (Level::fatal, p...); }
        template <typename... Parts> void error (const Parts&... p) const  { log (Level::error, p...); }
        template <typename... Parts> void warn (const Parts&... p) const   { log (Level::warn, p...); }
        template <typename... Parts> void info (const Parts&... p) const   { log (Level::info, p...); }
        template <typename... Parts> void debug (const Parts&... p) const  { log (Level::debug, p...); }
        template <typename... Parts> void trace (const Parts&... p) const  { log (Level::trace, p...); }

        const std::string& getName() const noexcept     { return record->name; }

        /** True when both handles share one record. */
        bool sharesRecordWith (const Logger& other) const noexcept  { return record == other.record; }

    private:
        void writeLine (Level level, const std::string& message) const;

        LoggerRegistry* registry;
        LoggerRegistry::Record* record;
    };
}
