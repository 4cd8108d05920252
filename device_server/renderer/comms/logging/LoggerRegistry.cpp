/*
 * Keeps one shared record per logger name and counts the handles on them. The registry is deleted
 * either at static destruction, when no handle is left, or by the release that drops the last
 * handle afterwards. With two handles open at exit, Shutdown only sets the flag, and the second
 * release deletes.
 */
#include "device_server/renderer/comms/logging/LoggerRegistry.h"

namespace Dolby::Comms_Logging
{
    namespace
    {
        LoggerRegistry* registry = nullptr;
    }

    struct LoggerRegistry::Shutdown
    {
        ~Shutdown()
        {
            bool last;

            {
                // The lock's scope ends before the delete, as the mutex is a member of the object
                // being deleted.
                const std::lock_guard<std::mutex> lock (registry->mutex);
                registry->shutdown = true;
                last = registry->handles == 0;
            }

            if (last)
            {
                delete registry;
                registry = nullptr;
            }
        }
    };

    LoggerRegistry::LoggerRegistry() = default;
    LoggerRegistry::~LoggerRegistry() = default;

    LoggerRegistry& LoggerRegistry::instance()
    {
        static LoggerRegistry* const created = [] { return registry = new LoggerRegistry(); }();
        static Shutdown shutdownAtExit;
        (void) created;
        return *registry;
    }

    LoggerRegistry::Record& LoggerRegistry::acquire (const std::string& name)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++handles;
        auto& record = records[name];

        // A null pointer means the name was just inserted. Records are never removed singly, so
        // handles can keep the address until the registry goes.
        if (record == nullptr)
            record.reset (new Record { name, defaultLevel, &defaultOutput, timeStamps });

        return *record;
    }

    void LoggerRegistry::release()
    {
        bool last;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            last = --handles == 0 && shutdown;
        }

        if (last && registry == this)
        {
            registry = nullptr;
            delete this;
        }
    }

    void LoggerRegistry::setLevel (const std::string& name, Level level)
    {
        // Acquiring creates the record if needed, so a level can be set before the first logger of
        // that name exists; the matching release keeps the count balanced.
        auto& record = acquire (name);
        record.level = (int) level;
        release();
    }

    void LoggerRegistry::setOutput (const std::string& name, Output* output)
    {
        auto& record = acquire (name);
        record.output = output != nullptr ? output : &defaultOutput;
        release();
    }
}
