#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace maronel::network
{
    /** Where this user's device server listens, kept as a small file in the per-user runtime folder, so
        that this user's clients find the server on this machine without DNS-SD.

        The server publishes once it listens and withdraws when it stops; a client looks for the server
        through findServer() whenever it looks for one. The folder and the file must be this user's
        alone (owned by this user, no link, writable by nobody else, a regular file): a record that
        another user could have written or replaced is refused, since it could point this user's
        programs anywhere. A record outlives a server that crashed, and another user may then listen on
        the port it names: a record is trusted only while the socket that takes connections to
        127.0.0.1 at its port is this user's and held by the process that wrote it.

            LocalServerRecord record;
            record.publish ({ controller.getNodeInfo().id, controller.getTcpPort(), controller.getNodeInfo().name });
            ...
            record.withdraw (controller.getTcpPort());

        File format: "id=<int64>", "tcpPort=<1..65535>", "pid=<process id>" and "name=<text>" lines,
        UTF-8.

        Reading never blocks on what stands at the record's path (a FIFO or a device is refused without
        being opened for reading), but it asks the system about sockets and processes: clients do it off
        their message thread (see LocalServerFinder).
    */
    class LocalServerRecord
    {
    public:
        struct Entry
        {
            juce::int64 id = 0;
            int tcpPort = 0;
            juce::String name;
            int processId = 0;  // the server's process; 0 in what publish() is given: this process

            bool operator== (const Entry& other) const
            {
                return id == other.id && tcpPort == other.tcpPort && name == other.name && processId == other.processId;
            }

            bool operator!= (const Entry& other) const  { return ! operator== (other); }
        };

        /** A record larger than this is no record. */
        static constexpr juce::int64 maximumFileSize = 1024;

        static constexpr const char* fileName = "MaronelDeviceManager.server";

        /** The record of this user's device server: in the per-user runtime folder (created owner-only). */
        static juce::File getDefaultFile();

        LocalServerRecord() : LocalServerRecord (getDefaultFile()) {}
        explicit LocalServerRecord (juce::File file);

        /** Replaces the record (a temporary file renamed over it, owner-only), naming this process
            unless the entry names another. False, with a log line, when the folder is not this user's
            alone or the file cannot be written.
        */
        bool publish (const Entry& entry);

        /** Removes the record when it still names this port: a server that started after this one
            keeps its own.
        */
        void withdraw (int tcpPort);

        /** The record, or nothing when there is none, it is not this user's alone, not a regular file,
            or it does not parse.
        */
        std::optional<Entry> read() const;

        /** The record when the server it names is there: the socket that takes connections to
            127.0.0.1 at its port is this user's, and the recorded process (alive, this user's) holds
            it. A record that fails is stale (its server has gone, another program may have its port):
            it is removed, with a log line saying why, unless it changed meanwhile.
        */
        std::optional<Entry> findServer() const;

        /** Why the server an entry names is not there, or empty when it is. */
        static juce::String findReasonNotToTrust (const Entry& entry);

        /** The text a record holds, and the entry in a text (nothing unless id and port are valid). */
        static juce::String toText (const Entry& entry);
        static std::optional<Entry> parse (const juce::String& text);

        const juce::File& getFile() const noexcept      { return file; }

        /** Whether the record's folder, and the record itself when it exists, are this user's alone. */
        bool isPrivate() const;

    private:
        juce::File file;
    };
}
