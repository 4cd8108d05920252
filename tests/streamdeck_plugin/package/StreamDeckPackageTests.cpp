/*
 * Checks the built plug-in package from three sides: as files on disk, as declarations the actions
 * are held to, and as something the control program can install. The manifest tests read the JSON
 * directly, while the picture and state tests go through HostPackage, compare it with what real
 * actions send to a recording connection, and need no Stream Deck host. The tests share only the
 * constant package folder. The install test also redirects XDG_CONFIG_HOME, so it works in a
 * temporary folder.
 */
#include "streamdeck_plugin/actions/ActionFactory.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/streamdeck/HostEventText.h"
#include "tests/support/streamdeck/HostPackage.h"
#include "tests/support/streamdeck/ManualWidgetTimers.h"
#include "tests/support/streamdeck/RecordingHostConnection.h"

#include "control_app/shell/StreamDeckPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace
{
    const juce::File package (TAVRA_STREAMDECK_BUILT_PACKAGE_DIR);

    juce::var readManifest()
    {
        // A missing or malformed file gives a var that is not an object, and lookups in it give
        // void values rather than an error. A test must therefore assert the shape before it
        // dereferences an array.
        return juce::JSON::parse (package.getChildFile ("manifest.json"));
    }

    /** A picture the manifest names: a path in the package without its extension. */
    bool pictureExists (const juce::String& path)
    {
        // The empty test keeps a missing manifest entry from being looked up as plain ".svg" or
        // ".png", and refusing ".." keeps the lookup inside the package. Either picture format
        // will do.
        return path.isNotEmpty() && ! path.contains ("..")
            && (package.getChildFile (path + ".svg").existsAsFile() || package.getChildFile (path + ".png").existsAsFile());
    }

    /** XDG_CONFIG_HOME set for the scope of a test, as the Stream Deck host's user has it. */
    struct ConfigHome
    {
        explicit ConfigHome (const juce::File& folder)
        {
            // The old value is copied before setenv, which may invalidate the pointer getenv
            // returned.
            if (const char* value = std::getenv ("XDG_CONFIG_HOME"))
                before = value;

            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ConfigHome()
        {
            // A variable that was unset is removed again, not set to an empty text. The
            // environment belongs to the whole process, so a value left behind would reach later
            // tests.
            if (before.has_value())
                ::setenv ("XDG_CONFIG_HOME", before->c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

        // Empty when the variable was not set at all, which differs from one set to an empty text.
        std::optional<std::string> before;
    };
}

TEST (StreamDeckPackage, TheManifestNamesTheLinuxProgramItsPicturesAndAVersionAndEveryPictureIsThere)
{
    const auto manifest = readManifest();
    ASSERT_TRUE (manifest.isObject()) << "manifest.json is not a JSON object";

    EXPECT_EQ (manifest["UUID"].toString(), ActionFactory::actionPrefix);
    EXPECT_TRUE (manifest["Version"].toString().matchesWildcard ("*.*.*.*", false)) << manifest["Version"].toString();

    const auto program = package.getChildFile (manifest["CodePathLin"].toString());
    EXPECT_TRUE (program.existsAsFile() && program.hasFileExtension ({})) << program.getFullPathName();
    EXPECT_EQ (manifest["CodePath"].toString(), manifest["CodePathLin"].toString()) << "the schema asks for CodePath";
    EXPECT_EQ (manifest["OS"][0]["Platform"].toString(), "linux");
    EXPECT_TRUE (package.getChildFile (manifest["PropertyInspectorPath"].toString()).existsAsFile())
        << manifest["PropertyInspectorPath"].toString();

    // The schema takes the plug-in's icons as PNG, each with its @2x picture.
    for (const auto* name : { "Icon", "CategoryIcon" })
        for (const auto* suffix : { ".png", "@2x.png" })
            EXPECT_TRUE (package.getChildFile (manifest[name].toString() + suffix).existsAsFile()) << name << suffix;

    // getArray() gives null for anything but an array, so this must stop the test before the loop
    // dereferences it.
    ASSERT_TRUE (manifest["Actions"].isArray());
    // The placements in the picture test below use the same number of distinct action suffixes. A
    // new action needs this count raised and a placement added there, or its pictures go
    // unexercised.
    EXPECT_EQ (manifest["Actions"].size(), 12);

    for (const auto& action : *manifest["Actions"].getArray())
    {
        const auto id = action["UUID"].toString();
        EXPECT_TRUE (pictureExists (action["Icon"].toString())) << id;
        ASSERT_TRUE (action["States"].isArray() && action["States"].size() > 0) << id;

        for (const auto& state : *action["States"].getArray())
            EXPECT_TRUE (pictureExists (state["Image"].toString())) << id << ": " << state["Image"].toString();
    }
}

TEST (StreamDeckPackage, ThePackagesProgramCarriesNoDebugInformationAndLinksItsSymbolsKeptBesideIt)
{
    const auto program = package.getChildFile ("TAVRAControlSD");
    // The symbols file lies next to the package folder, not in it, so it is not part of what the
    // package holds.
    const juce::File built (TAVRA_STREAMDECK_PROGRAM), symbols (package.getSiblingFile ("TAVRAControlSD.debug"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (program.loadFileAsData (bytes));

    // Smaller than what was built; by how much depends on the build (an instrumented one has far more code).
    EXPECT_LT (program.getSize(), built.getSize()) << program.getSize() << " of " << built.getSize();
    juce::MemoryBlock symbolBytes;
    ASSERT_TRUE (symbols.loadFileAsData (symbolBytes)) << symbols.getFullPathName();
    const juce::String debugSection (".debug_info");
    const auto* symbolData = static_cast<const char*> (symbolBytes.getData());
    // std::search returns the end of the range when nothing matches, so "not equal to the end"
    // means found. The section name is ASCII, so its length in characters is also its length in
    // bytes.
    EXPECT_NE (std::search (symbolData, symbolData + symbolBytes.getSize(), debugSection.toRawUTF8(), debugSection.toRawUTF8() + debugSection.length()),
               symbolData + symbolBytes.getSize()) << "the symbols kept beside the package hold no debug information";

    const juce::String text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // Searches the raw bytes, zeros included, where a text search could stop at the first zero. It
    // finds the words anywhere in the program, so a string literal with a section's name would
    // count as well.
    const auto contains = [&bytes] (const char* what)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        return std::search (data, data + bytes.getSize(), what, what + std::strlen (what)) != data + bytes.getSize();
    };
    // The debug link section holds the file name of the separate symbols, by which a debugger
    // finds them.
    EXPECT_TRUE (contains (".gnu_debuglink") && contains ("TAVRAControlSD.debug"));
    EXPECT_FALSE (contains (".debug_info"));
}

// Drives real actions through host events first, then checks the recorded messages of all of them
// in one pass against what the package declares.
TEST (StreamDeckPackage, EveryPictureThePluginCanSendIsInThePackageAndEveryStateItUsesIsDeclared)
{
    const tavra::test::HostPackage host (package);
    auto fixture = tavra::test::loadFixtureDevice();
    tavra::test::RecordingHostConnection connection;
    tavra::test::ManualWidgetTimers timers;
    ActionFactory factory (connection, fixture.device, fixture.service, ActionEnvironment { timers.factory(), package });

    // Each action with the settings its page can store, used every way the host can use it.
    const std::pair<const char*, const char*> placements[] = {
        { ".dim", "{}" }, { ".mono", "{}" }, { ".polarity", "{}" }, { ".bypass", "{}" }, { ".reference", "{}" },
        { ".mute", R"({"item":"1"})" }, { ".mute", R"({"item":"18"})" }, { ".mute", "{}" },
        { ".volume", R"({"item":"1","step":"0"})" }, { ".volume", R"({"item":"18","step":"0"})" },
        { ".volume", R"({"item":"1","step":"1"})" }, { ".volume", R"({"item":"18","step":"-1"})" },
        { ".speaker", R"({"item":"2","action":"1"})" }, { ".speaker", R"({"item":"2","action":"2"})" },
        { ".group", R"({"item":"1","action":"1"})" }, { ".group", R"({"item":"2","action":"2"})" },
        { ".clear", R"({"action":"1"})" }, { ".clear", R"({"action":"2"})" },
        { ".input-source", R"({"action":"set","item":"1"})" }, { ".input-source", R"({"action":"step","step":"1"})" },
        { ".profile", R"({"profile":"1"})" }, { ".profile", R"({"profile":"4"})" },
    };

    std::vector<std::shared_ptr<ESDWidgetAction>> actions;
    int n = 0;

    for (const auto& [suffix, settings] : placements)
    {
        const auto id = juce::String (ActionFactory::actionPrefix) + suffix;
        // Each placement gets a context of its own, even where the action repeats: the two mute
        // placements with an item are "ctx6" and "ctx7". Messages are traced back to their action
        // by it.
        const auto context = "ctx" + juce::String (++n);
        auto action = factory.createAction (id, context);
        ASSERT_NE (action, nullptr) << id;
        actions.push_back (action);

        // Hosts send dial events only to actions an encoder may hold.
        const auto* declared = host.find (id);
        ASSERT_NE (declared, nullptr) << id;
        // An action whose declaration has no layout items is taken as one for keys only.
        const auto onDial = ! declared->layoutItems.empty();

        // The order matters: an action appears before it is pressed, the second dial press meets
        // whatever the first left behind, and the last willAppear covers coming back after
        // willDisappear.
        for (const juce::String event : { "willAppear", "keyDown", "keyUp", "dialDown", "dialUp", "dialDown", "dialUp", "willDisappear", "willAppear" })
        {
            if (event.startsWith ("dial") && ! onDial)
                continue;

            action->handleHostEvent (tavra::test::makeHostEvent (event, context, settings));
            // Runs a pending update at once, as this loop does not run the message loop itself.
            // Otherwise updates from several events could merge into one, and pictures in between
            // would never be recorded.
            action->key.handleUpdateNowIfNeeded();
            action->dialPress.handleUpdateNowIfNeeded();
        }

        action->dial.refresh();
        action->setAvailable (false); // as when the device goes
    }

    // Messages carry a context but the package is looked up by action id, so this maps one to the
    // other.
    std::map<juce::String, juce::String> actionOf;

    for (const auto& action : actions)
        actionOf[action->getContext()] = action->getActionId();

    for (const auto& message : connection.messages)
    {
        const auto event = message["event"].toString();
        const auto context = message["context"].toString();
        // A context that no placement used gets an empty id here; a message without a declared
        // action is skipped below.
        const auto* declared = host.find (actionOf[context]);
        const auto& payload = message["payload"];

        if (declared == nullptr)
            continue;

        if (event == "setImage")
        {
            const auto image = payload["image"].toString();

            // Only a path has to exist in the package; a "data:" image carries its picture in the
            // message.
            if (image.isNotEmpty() && ! image.startsWith ("data:"))
            {
                EXPECT_TRUE (host.findPicture (image).has_value()) << actionOf[context] << " sends " << image;
            }
        }

        if (event == "setState" || (event == "setImage" && payload.hasProperty ("state")))
        {
            // States count from zero, so an action that declares 2 may send 0 or 1, and 2 fails.
            EXPECT_LT ((int) payload["state"], declared->states) << actionOf[context] << " " << event << " beyond its states";
        }

        if (event == "setFeedback")
            for (const auto& member : payload.getDynamicObject()->getProperties())
            {
                EXPECT_EQ (declared->layoutItems.count (member.name.toString()), 1u)
                    << actionOf[context] << " fills " << member.name.toString() << ", which its layout lacks";

                const auto& value = member.value["value"];

                // The count is tested again because the expectation above does not end the test,
                // and at() throws for a key the layout lacks. Members given as plain values have
                // no "value" of their own and are passed over.
                if (value.isString() && declared->layoutItems.count (member.name.toString()) > 0
                    && declared->layoutItems.at (member.name.toString()) == "pixmap")
                {
                    // The failure text is cut to 60 characters, as an inline picture can be very
                    // long.
                    EXPECT_TRUE (host.canDrawLayoutPicture (value.toString())) << actionOf[context] << " " << value.toString().substring (0, 60);
                }
            }
    }

    // The layout's own pictures are there too.
    for (const auto& [id, declared] : host.getActions())
        for (const auto& [key, value] : declared.layoutValues)
            if (declared.layoutItems.at (key) == "pixmap")
            {
                EXPECT_TRUE (host.findLayoutFile (value).has_value()) << id << " " << key << " " << value;
            }

    // Lets go of the actions while the factory, timers and connection they were made with still
    // exist.
    actions.clear();
}

TEST (StreamDeckPackage, EveryTwoStateActionTellsTheHostNotToFlipItsKeys)
{
    const tavra::test::HostPackage host (package);
    // Without this, a package that failed to load could offer no actions, and the loop would pass
    // having checked nothing.
    ASSERT_TRUE (host.isLoaded());

    for (const auto& [id, action] : host.getActions())
    {
        EXPECT_EQ (action.states, 2) << id;
        EXPECT_FALSE (action.automaticStates) << id << ": the plug-in drives the state from the device";
    }
}

// Goes from manifest to factory, the opposite way to the placements above, so an action declared
// without code behind it is found. Each result is dropped at once, and a failure does not keep the
// rest from being tried.
TEST (StreamDeckPackage, EveryActionTheManifestOffersIsOneThePluginMakesForATavra)
{
    auto fixture = tavra::test::loadFixtureDevice();
    tavra::test::RecordingHostConnection host;
    tavra::test::ManualWidgetTimers timers;
    ActionFactory factory (host, fixture.device, fixture.service, ActionEnvironment { timers.factory(), package });

    const auto manifest = readManifest();
    ASSERT_TRUE (manifest["Actions"].isArray());

    for (const auto& action : *manifest["Actions"].getArray())
        EXPECT_NE (factory.createAction (action["UUID"].toString(), "context"), nullptr) << action["UUID"].toString();
}

TEST (StreamDeckPackage, InstalledIntoOpenDeckByTheControlProgramItIsFoundRunnableAndItsVersionAccepted)
{
    tavra::test::TemporaryFolder configHome;
    // Declared after the folder, so the variable is restored before the folder object is
    // destroyed.
    const ConfigHome home (configHome.getFolder());
    ASSERT_TRUE (configHome.getChildFile ("opendeck").createDirectory());

    // Shows that the temporary home starts without the plug-in, so the same questions after the
    // install prove that the install changed the answers.
    EXPECT_FALSE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
    EXPECT_EQ (readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder), juce::String());

    // The build's installer file lies in "resources" beside the programs' folder, as installed.
    const auto programFolder = juce::File (TAVRA_STREAMDECK_INSTALLER).getParentDirectory().getSiblingFile ("bin");
    const auto result = installStreamDeckPlugin (StreamDeckPluginNames::package, programFolder);
    ASSERT_TRUE (result.succeeded()) << result.message;

    EXPECT_TRUE (isStreamDeckPluginInstalled (StreamDeckPluginNames::pluginFolder));
    const auto version = readStreamDeckPluginVersion (StreamDeckPluginNames::pluginFolder);
    EXPECT_EQ (version, readManifest()["Version"].toString());
    EXPECT_TRUE (isStreamDeckPluginVersionCompatible (version)) << version;

    const auto installed = configHome.getChildFile ("opendeck/plugins").getChildFile (StreamDeckPluginNames::pluginFolder);
    const auto program = installed.getChildFile ("TAVRAControlSD");
    EXPECT_EQ (program.getSize(), package.getChildFile ("TAVRAControlSD").getSize());
    // Equal size says nothing about permissions, so the right to execute is asked of the system
    // separately; access() returns 0 when it is granted.
    EXPECT_EQ (::access (program.getFullPathName().toRawUTF8(), X_OK), 0);
    EXPECT_TRUE (installed.getChildFile ("pi/inspector.html").existsAsFile());
    EXPECT_TRUE (installed.getChildFile ("layouts/dial.json").existsAsFile());
}
