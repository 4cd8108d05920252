#pragma once

#include "device_server/renderer/comms/logging/Output.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Dolby::Comms_Logging
{
    /** Levels, most severe first; a line is written when its level is at most the logger's. */
    enum class Level : int
    {
        fatal = 1,
        error = 2,
        warn = 3,
        info = 4,
        debug = 5,
        trace = 6
    };

    /** The process's named loggers. Created on first use; marked for shutdown when static objects are
        destroyed, and gone once no handle is left, so objects destroyed late can still log.
    */
    class LoggerRegistry
    {
    public:
        /** What every handle of one name shares. */
        struct Record
        {
            std::string name;
            std::atomic<int> level;
            std::atomic<Output*> output;
            bool timeStamps;
        };

        /** The registry (created on first use). */
        static LoggerRegistry& instance();

        /** Counts a new handle and finds or creates the record of the name. */
        Record& acquire (const std::string& name);

        /** Drops a handle. */
        void release();

        /** Changes a logger's level (the program never does; tests raise it). */
        void setLevel (const std::string& name, Level level);

        /** Sends a logger's lines to another output (not owned; null restores the default). */
        void setOutput (const std::string& name, Output* output);

    private:
        LoggerRegistry();
        ~LoggerRegistry();
        struct Shutdown;

        std::mutex mutex;
        std::map<std::string, std::unique_ptr<Record>> records;
        int defaultLevel = (int) Level::warn;
        StderrOutput defaultOutput;
        bool timeStamps = true;
        int handles = 0;
        bool shutdown = false;
    };
}
