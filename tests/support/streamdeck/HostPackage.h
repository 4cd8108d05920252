#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace tavra::test
{
    /** A plug-in package as OpenDeck, the Linux Stream Deck host, reads it: its manifest's actions with
        their states, and the dial layouts they name.

        The host's rules are kept here: it flips a two-state key by itself on key up unless the action
        says "DisableAutomaticStates"; a state beyond those declared is ignored; "setFeedback" takes only
        members naming items of the layout; a picture given by path is the first of path.svg,
        path@2x.png, path.png that exists, and a layout's picture is the file named as it stands.
    */
    class HostPackage
    {
    public:
        struct Action
        {
            int states = 0;
            bool automaticStates = true;
            juce::StringArray stateImages;
            std::map<juce::String, juce::String> layoutItems;   // key -> type ("pixmap", "text", ...)
            std::map<juce::String, juce::String> layoutValues;  // key -> the layout's own value
            juce::String layoutPath;
        };

        HostPackage() = default;

        explicit HostPackage (const juce::File& packageFolder) : folder (packageFolder)
        {
            manifest = juce::JSON::parse (folder.getChildFile ("manifest.json"));

            if (const auto* list = manifest["Actions"].getArray())
                for (const auto& entry : *list)
                {
                    Action action;
                    action.automaticStates = ! (bool) entry["DisableAutomaticStates"];

                    if (const auto* states = entry["States"].getArray())
                        for (const auto& state : *states)
                            action.stateImages.add (state["Image"].toString());

                    action.states = action.stateImages.size();
                    action.layoutPath = entry["Encoder"]["layout"].toString();

                    if (action.layoutPath.isNotEmpty() && ! action.layoutPath.startsWithChar ('$'))
                    {
                        const auto layout = juce::JSON::parse (folder.getChildFile (action.layoutPath));

                        if (const auto* items = layout["items"].getArray())
                            for (const auto& item : *items)
                            {
                                action.layoutItems[item["key"].toString()] = item["type"].toString();
                                action.layoutValues[item["key"].toString()] = item["value"].toString();
                            }
                    }

                    actions[entry["UUID"].toString()] = action;
                }
        }

        bool isLoaded() const                       { return ! actions.empty(); }
        const juce::File& getFolder() const         { return folder; }
        const juce::var& getManifest() const        { return manifest; }

        const Action* find (const juce::String& actionId) const
        {
            const auto found = actions.find (actionId);
            return found != actions.end() ? &found->second : nullptr;
        }

        const std::map<juce::String, Action>& getActions() const   { return actions; }

        /** The file the host shows for a picture sent by path (no extension); none when there is none. */
        std::optional<juce::File> findPicture (const juce::String& path) const
        {
            if (path.isEmpty() || path.contains (".."))
                return std::nullopt;

            for (const auto* extension : { ".svg", "@2x.png", ".png" })
                if (const auto file = folder.getChildFile (path + extension); file.existsAsFile())
                    return file;

            return std::nullopt;
        }

        /** The file a layout item shows for a picture named by path (its extension included). */
        std::optional<juce::File> findLayoutFile (const juce::String& path) const
        {
            if (path.isEmpty() || path.contains ("..") || juce::File::isAbsolutePath (path))
                return std::nullopt;

            const auto file = folder.getChildFile (path);
            return file.existsAsFile() ? std::optional<juce::File> (file) : std::nullopt;
        }

        /** Whether the host can draw a picture a layout item was given: a Base64 data URL of a PNG or an
            SVG (a plain-text data URL it draws as nothing), an SVG text, or a file of the package.
        */
        bool canDrawLayoutPicture (const juce::String& value) const
        {
            if (value.startsWith ("data:image/"))
                return value.upToFirstOccurrenceOf (",", false, false).contains ("base64")
                    && value.fromFirstOccurrenceOf (",", false, false).isNotEmpty();

            return value.contains ("<svg") || findLayoutFile (value).has_value();
        }

    private:
        juce::File folder;
        juce::var manifest;
        std::map<juce::String, Action> actions;
    };
}
