#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    /** The per-user state file that the control program and the device server share:
        <application-data folder>/Maronel/Tavra/state.xml, the XML form of one value tree with the root
        "Tavra" and one child section per owner ("Windows", "AlertSuppression", "RemoteClients").

        Nothing keeps the file in memory: every helper reads it afresh and every save rewrites it whole
        from a fresh read, so a section saved by one program survives another program's save of a
        different section. Rewrites replace the file atomically, so the other program never reads a
        half-written file. A file that exists but cannot be parsed is renamed aside (state-unreadable.xml,
        state-unreadable(2).xml, ...) with a log line before a fresh state is written: empty, or holding the
        remote-client decisions of a file that only passed its size limit (see stateFile::maxReadableSize).

        Message thread of each program.
    */

    /** The state file, after making sure it exists and holds a value tree. */
    juce::File getStateFile();

    /** Makes sure the file exists and holds a value tree: a missing or empty file gets an empty "Tavra"
        tree; an unparsable file is kept aside first. Missing folders are created.
    */
    void initialiseStateFile (const juce::File& file);

    /** The whole state tree (root "Tavra"); an invalid tree when the file cannot be read even so. */
    juce::ValueTree loadStateTree();
    juce::ValueTree loadStateTree (const juce::File& file);

    /** Replaces the section of the section's type (the first such child, appended when missing) with a
        copy of the section's properties and children, and rewrites the file. An invalid section writes
        nothing. Returns false when nothing was written (invalid section, unreadable or unwritable file).
    */
    bool saveStateSection (const juce::ValueTree& section);
    bool saveStateSection (const juce::File& file, const juce::ValueTree& section);

    /** The "RemoteClients" section of a fresh read (an empty section when the file has none). */
    juce::ValueTree getRemoteClients();

    /** Removes the first "RemoteClient" whose "ipAddress" equals the text and saves the section
        (also when nothing matched). True when one was removed.
    */
    bool removeRemoteClient (const juce::String& ipAddress);

    /** Where the state file is, without creating, repairing or reading anything. */
    juce::File getStateFileLocation();

    /** The "RemoteClients" section as the file holds it now, for a reader that polls: it never creates,
        repairs or rewrites the file, so a file caught half-written by an older writer, or damaged, is
        simply read again next time. Invalid when the file is missing or cannot be parsed; an empty section
        when the file has none.
    */
    juce::ValueTree readRemoteClients();
    juce::ValueTree readRemoteClients (const juce::File& file);

    /** Removes the first "RemoteClient" whose "ipAddress" equals the text, from one read of the file, and
        replaces the file atomically with everything else as it was read. A missing or unparsable file, or
        one without such a client, is not written. True when one was removed and the file written.
    */
    bool removeRemoteClient (const juce::File& file, const juce::String& ipAddress);

    /** Removes the first "RemoteClient" that is the given entry (the same "ipAddress", "accepted" and "name"),
        as removeRemoteClient does: an address may be listed twice, once approved and once blocked, and
        forgetting one must not remove the other. True when one was removed and the file written.
    */
    bool removeRemoteClientEntry (const juce::File& file, const juce::ValueTree& entry);

    namespace stateFile
    {
        /** Larger files are treated as unparsable (and kept aside): the state is a few kilobytes. A save
            that would pass the limit is refused with a log line and leaves the file as it was.
        */
        constexpr juce::int64 maxSize = 4 * 1024 * 1024;

        /** A file past maxSize but within this is still read once, before it is kept aside, for its
            remote-client decisions ("ipAddress", "accepted" and the cleaned "name"), which the fresh state keeps.
        */
        constexpr juce::int64 maxReadableSize = 64 * 1024 * 1024;
    }
}
