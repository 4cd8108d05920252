#include "shared/model/state/StateFile.h"

#include "shared/model/state/FileReplacement.h"
#include "platform/PlatformFolders.h"
#include "shared/model/tree/TreeIds.h"

namespace shared
{
    namespace
    {
        const juce::Identifier rootType ("Tavra");

        juce::ValueTree parseStateFile (const juce::File& file)
        {
            if (! file.existsAsFile() || file.getSize() > stateFile::maxSize)
                return {};

            if (auto xml = juce::parseXML (file.loadFileAsString()))
                return juce::ValueTree::fromXml (*xml);

            return {};
        }

        bool writeStateTree (const juce::File& file, const juce::ValueTree& tree)
        {
            if (replaceFileAtomically (file, withCrLfLineEndings (tree.toXmlString())))
                return true;

            juce::Logger::writeToLog ("Could not write the state file " + file.getFullPathName());
            return false;
        }

        bool keepAside (const juce::File& file)
        {
            const auto aside = file.getParentDirectory().getNonexistentChildFile (file.getFileNameWithoutExtension() + "-unreadable",
                                                                                  file.getFileExtension(), true);

            if (file.moveFileTo (aside))
            {
                juce::Logger::writeToLog ("The state file could not be read; it was kept as " + aside.getFullPathName()
                                          + " and an empty state was started");
                return true;
            }

            juce::Logger::writeToLog ("The state file could not be read nor kept aside; it was left as it is: " + file.getFullPathName());
            return false;
        }
    }

    juce::File getStateFile()
    {
        const auto file = tavra::platform::getUserApplicationDataFolder()
                              .getChildFile ("Maronel")
                              .getChildFile ("Tavra")
                              .getChildFile ("state.xml");
        initialiseStateFile (file);
        return file;
    }

    void initialiseStateFile (const juce::File& file)
    {
        if (! file.exists())
            file.getParentDirectory().createDirectory();

        if (parseStateFile (file).isValid())
            return;

        // Never replace saved state silently: what cannot be read is kept for the user to recover.
        if (file.existsAsFile() && file.getSize() > 0 && ! keepAside (file))
            return;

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

        bool removed = false;

        for (int i = 0; i < section.getNumChildren(); ++i)
        {
            const auto client = section.getChild (i);

            if (client.hasType (treeIds::RemoteClient) && client.hasProperty (treeIds::ipAddress)
                && client[treeIds::ipAddress].toString() == ipAddress)
            {
                section.removeChild (i, nullptr);
                removed = true;
                break;
            }
        }

        saveStateSection (file, section);
        return removed;
    }
}
