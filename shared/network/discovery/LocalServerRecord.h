#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace maronel::network
{
    /** Where this user's device server listens, kept as a small file in the per-user runtime folder, so
        that this user's clients find the server on this machine without DNS-SD.

        The server publishes once it listens and withdraws when it stops; a client reads it whenever it
        looks for a server. The folder and the file must be this user's alone (owned by this user, no
        link, writable by nobody else): a record that another user could have written or replaced is
        refused, since it could point this user's programs anywhere.

            LocalServerRecord record;
            record.publish ({ controller.getNodeInfo().id, controller.getTcpPort(), controller.getNodeInfo().name });
            ...
            record.withdraw (controller.getTcpPort());

        File format: "id=<int64>", "tcpPort=<1..65535>" and "name=<text>" lines, UTF-8.
    */
    class LocalServerRecord
    {
    public:
        struct Entry
        {
            juce::int64 id = 0;
            int tcpPort = 0;
            juce::String name;

            bool operator== (const Entry& other) const  { return id == other.id && tcpPort == other.tcpPort && name == other.name; }
            bool operator!= (const Entry& other) const  { return ! operator== (other); }
        };

        /** A record larger than this is no record. */
        static constexpr juce::int64 maximumFileSize = 1024;

        static constexpr const char* fileName = "MaronelDeviceManager.server";

        /** The record of this user's device server: in the per-user runtime folder (created owner-only). */
        static juce::File getDefaultFile();

        LocalServerRecord() : LocalServerRecord (getDefaultFile()) {}
        explicit LocalServerRecord (juce::File file);

        /** Replaces the record (a temporary file renamed over it, owner-only). False, with a log line,
            when the folder is not this user's alone or the file cannot be written.
        */
        bool publish (const Entry& entry);

        /** Removes the record when it still names this port: a server that started after this one
            keeps its own.
        */
        void withdraw (int tcpPort);

        /** The record, or nothing when there is none, it is not this user's alone, or it does not parse. */
        std::optional<Entry> read() const;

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
