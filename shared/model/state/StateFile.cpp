#include "shared/model/state/StateFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/model/state/FileReplacement.h"
#include "platform/OwnerOnlyFiles.h"
#include "platform/PlatformFolders.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"

#include <functional>

namespace shared
{
    namespace
    {
        const juce::Identifier rootType ("Tavra");

        // The longest address text there is (IPv6); a longer "ipAddress" never matches a peer.
        constexpr int maxAddressLength = 45;

        /** Whether every '&' starts "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#digits;" or "&#xhex;". */
        bool hasOnlyPlainReferences (const juce::String& text)
        {
            const auto utf8 = text.toStdString();
            const std::string_view all (utf8);

            for (auto at = all.find ('&'); at != std::string_view::npos; at = all.find ('&', at + 1))
            {
                const auto rest = all.substr (at + 1, 9);
                const auto end = rest.find (';');

                if (end == std::string_view::npos || end == 0)
                    return false;

                const auto name = rest.substr (0, end);

                if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
                    continue;

                const auto hex = name.size() > 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X');
                const auto digits = name.substr (hex ? 2 : 1);

                if (name[0] != '#' || digits.empty()
                    || ! std::all_of (digits.begin(), digits.end(), [hex] (char c) { return hex ? std::isxdigit ((unsigned char) c) != 0
                                                                                                : std::isdigit ((unsigned char) c) != 0; }))
                    return false;
            }

            return true;
        }

        juce::ValueTree parseStateFile (const juce::File& file, juce::int64 sizeLimit = stateFile::maxSize)
        {
            if (! file.existsAsFile() || file.getSize() > sizeLimit)
                return {};

            // Never through a link nor from a FIFO, and no more than the limit, also when the file grows
            // while it is read.
            juce::MemoryBlock text;

            if (tavra::platform::readPlainFile (file, sizeLimit, text).isNotEmpty())
                return {};

            // The programs write UTF-8 without zero bytes, and only the five named references and numeric
            // ones; anything else is not theirs. JUCE's XML parser reads past the end of its text on some
            // broken references, so those never reach it.
            const auto* bytes = static_cast<const char*> (text.getData());
            const auto size = (int) text.getSize();

            // An empty file holds no state (and an empty block has no bytes to search).
            if (size == 0)
                return {};

            if (std::memchr (bytes, 0, (size_t) size) != nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, size))
                return {};

            const auto document = juce::String::fromUTF8 (bytes, size);

            // Past the declaration the programs write no processing instruction, comment or declaration
            // either: JUCE's parser loops for ever on some broken ones.
            const auto body = document.trimStart().startsWith ("<?xml") ? document.fromFirstOccurrenceOf ("?>", false, false) : document;

            if (body.contains ("<?") || body.contains ("<!") || ! hasOnlyPlainReferences (body))
                return {};

            if (auto xml = juce::parseXML (document))
                return juce::ValueTree::fromXml (*xml);

            return {};
        }

        bool writeStateTree (const juce::File& file, const juce::ValueTree& tree)
        {
            const auto text = withCrLfLineEndings (tree.toXmlString());

            // A file past the limit would not be read back, and every decision in it would be lost.
            if ((juce::int64) text.getNumBytesAsUTF8() > stateFile::maxSize)
            {
                juce::Logger::writeToLog ("The state file " + file.getFullPathName() + " was not rewritten: the new state ("
                                          + juce::String ((juce::int64) text.getNumBytesAsUTF8()) + " bytes) would pass its limit of "
                                          + juce::String (stateFile::maxSize) + " bytes");
                return false;
            }

            // What other users of this machine may not read: the accepted and blocked machines and their names.
            if (replaceFileAtomically (file, text, true))
                return true;

            juce::Logger::writeToLog ("Could not write the state file " + file.getFullPathName());
            return false;
        }

        /** A fresh state holding the remote-client decisions of a file that passed the size limit (as
            older versions let it), so the user does not have to decide about every client again.
        */
        juce::ValueTree freshStateKeepingDecisionsOf (const juce::File& file)
        {
            juce::ValueTree state (rootType);

            if (file.getSize() <= stateFile::maxSize)
                return state;

            juce::ValueTree clients (treeIds::RemoteClients);

            for (const auto& client : parseStateFile (file, stateFile::maxReadableSize).getChildWithName (treeIds::RemoteClients))
            {
                const auto address = client[treeIds::ipAddress].toString();

                if (client.hasType (treeIds::RemoteClient) && address.isNotEmpty() && address.length() <= maxAddressLength)
                    clients.appendChild (juce::ValueTree (treeIds::RemoteClient,
                                                          { { treeIds::name, maronel::network::cleanPeerName (client[treeIds::name].toString()) },
                                                            { treeIds::ipAddress, address },
                                                            { treeIds::accepted, (bool) client.getProperty (treeIds::accepted, false) } }),
                                         nullptr);
            }

            if (clients.getNumChildren() > 0)
            {
                juce::Logger::writeToLog ("The state file was larger than its limit; its " + juce::String (clients.getNumChildren())
                                          + " remote-client decisions were kept");
                state.appendChild (clients, nullptr);
            }

            return state;
        }

        /** The position of the first "RemoteClient" with that "ipAddress" that the test accepts, or -1. */
        int indexOfRemoteClient (const juce::ValueTree& section, const juce::String& ipAddress,
                                 const std::function<bool (const juce::ValueTree&)>& isWanted = nullptr)
        {
            for (int i = 0; i < section.getNumChildren(); ++i)
            {
                const auto client = section.getChild (i);

                if (client.hasType (treeIds::RemoteClient) && client.hasProperty (treeIds::ipAddress)
                    && client[treeIds::ipAddress].toString() == ipAddress && (isWanted == nullptr || isWanted (client)))
                    return i;
            }

            return -1;
        }

        /** Removes the client at the position from one read of the file and writes everything else back. */
        bool removeFromFile (const juce::File& file, const juce::String& ipAddress,
                             const std::function<bool (const juce::ValueTree&)>& isWanted)
        {
            // One read for the whole edit: a second read before the write could drop another writer's change.
            auto state = parseStateFile (file);
            auto section = state.getChildWithName (treeIds::RemoteClients);
            const auto index = indexOfRemoteClient (section, ipAddress, isWanted);

            if (index < 0)
                return false;

            section.removeChild (index, nullptr);
            return writeStateTree (file, state);
        }

        bool keepAside (const juce::File& file)
        {
            const auto aside = file.getParentDirectory().getNonexistentChildFile (file.getFileNameWithoutExtension() + "-unreadable",
                                                                                  file.getFileExtension(), true);

            if (file.moveFileTo (aside))
            {
                juce::Logger::writeToLog ("The state file could not be read; it was kept as " + aside.getFullPathName()
                                          + " and a fresh state was started");
                return true;
            }

            juce::Logger::writeToLog ("The state file could not be read nor kept aside; it was left as it is: " + file.getFullPathName());
            return false;
        }
    }

    juce::File getStateFile()
    {
        const auto file = getStateFileLocation();
        initialiseStateFile (file);
        return file;
    }

    juce::File getStateFileLocation()
    {
        return tavra::platform::getUserApplicationDataFolder()
                   .getChildFile ("Maronel")
                   .getChildFile ("Tavra")
                   .getChildFile ("state.xml");
    }

    void initialiseStateFile (const juce::File& file)
    {
        // The folder too is this user's alone; an earlier version made it open to all.
        if (file.getParentDirectory() == getStateFileLocation().getParentDirectory())
            tavra::platform::getUserStateFolder();
        else if (! file.exists())
            file.getParentDirectory().createDirectory();

        if (parseStateFile (file).isValid())
            return;

        auto fresh = juce::ValueTree (rootType);

        // Never replace saved state silently: what cannot be read is kept for the user to recover.
        if (file.existsAsFile() && file.getSize() > 0)
        {
            fresh = freshStateKeepingDecisionsOf (file);

            if (! keepAside (file))
                return;
        }

        if (! writeStateTree (file, fresh) && fresh.getNumChildren() > 0)
            writeStateTree (file, juce::ValueTree (rootType));
    }

    juce::ValueTree loadStateTree()
    {
        return loadStateTree (getStateFile());
    }

    juce::ValueTree loadStateTree (const juce::File& file)
    {
        return parseStateFile (file);
    }

    bool saveStateSection (const juce::ValueTree& section)
    {
        if (! section.isValid())
            return false;

        return saveStateSection (getStateFile(), section);
    }

    bool saveStateSection (const juce::File& file, const juce::ValueTree& section)
    {
        if (! section.isValid())
            return false;

        auto state = parseStateFile (file);

        if (! state.isValid())
        {
            // Writing now would drop every other section; the next initialisation deals with the file.
            juce::Logger::writeToLog ("The state file could not be read; section " + section.getType().toString() + " not saved");
            return false;
        }

        auto existing = state.getChildWithName (section.getType());

        if (! existing.isValid())
        {
            existing = juce::ValueTree (section.getType());
            state.appendChild (existing, nullptr);
        }

        existing.copyPropertiesAndChildrenFrom (section.createCopy(), nullptr);
        return writeStateTree (file, state);
    }

    juce::ValueTree getRemoteClients()
    {
        const auto state = loadStateTree();
        const auto section = state.getChildWithName (treeIds::RemoteClients);
        return section.isValid() ? section : juce::ValueTree (treeIds::RemoteClients);
    }

    bool removeRemoteClient (const juce::String& ipAddress)
    {
        const auto file = getStateFile();
        auto state = loadStateTree (file);
        auto section = state.getChildWithName (treeIds::RemoteClients);

        if (! section.isValid())
            section = juce::ValueTree (treeIds::RemoteClients);

        const auto index = indexOfRemoteClient (section, ipAddress);
        const bool removed = index >= 0;

        if (removed)
            section.removeChild (index, nullptr);

        saveStateSection (file, section);
        return removed;
    }

    juce::ValueTree readRemoteClients()
    {
        return readRemoteClients (getStateFileLocation());
    }

    juce::ValueTree readRemoteClients (const juce::File& file)
    {
        const auto state = parseStateFile (file);

        if (! state.isValid())
            return {};

        const auto section = state.getChildWithName (treeIds::RemoteClients);
        return section.isValid() ? section : juce::ValueTree (treeIds::RemoteClients);
    }

    bool removeRemoteClient (const juce::File& file, const juce::String& ipAddress)
    {
        return removeFromFile (file, ipAddress, nullptr);
    }

    bool removeRemoteClientEntry (const juce::File& file, const juce::ValueTree& entry)
    {
        const auto accepted = (bool) entry.getProperty (treeIds::accepted, false);
        const auto name = entry[treeIds::name].toString();

        return removeFromFile (file, entry[treeIds::ipAddress].toString(), [accepted, name] (const juce::ValueTree& client)
        {
            return (bool) client.getProperty (treeIds::accepted, false) == accepted && client[treeIds::name].toString() == name;
        });
    }
}
