/*
 * Keeps the registry's handle count in step with the life of each logger and sends a finished
 * message to the record's output as one line.
 */
#include "device_server/renderer/comms/logging/Logger.h"

#include <ctime>

namespace Dolby::Comms_Logging
{
    Logger::Logger (const std::string& name)
        : registry (&LoggerRegistry::instance()),
          record (&registry->acquire (name))
    {
    }

    // A copy counts as a handle of its own, because its destructor releases one too.
    Logger::Logger (const Logger& other)
        : registry (other.registry),
          record (&registry->acquire (other.record->name))
    {
    }

    Logger::~Logger()
    {
        registry->release();
    }

    void Logger::writeLine (Level level, const std::string& message) const
    {
        // Loaded once, so a setOutput call in the middle of a line can't split begin and end
        // between two outputs.
        auto& output = *record->output.load();
        output.beginLine ((int) level, std::time (nullptr), record->name, record->timeStamps);
        try
        {
            output.append (message);
        }
        catch (...)
        {
            // The output is still locked after beginLine, so a failed append must end the line
            // before the exception goes on.
            output.endLine();
            throw;
        }

        output.endLine();
    }
}
