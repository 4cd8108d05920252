#include "device_server/usb/driver/UsbAudioDriverBinding.h"

#include "platform/PlatformFolders.h"
#include "platform/Registry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace UacLib
{
    namespace
    {
        const juce::String customIniName ("custom.ini");
        const juce::String interfaceKey ("InterfaceGUID = ");

        // Bounds on what is read from the disk: the search depth below a folder and the size of custom.ini.
        constexpr int maximumSearchDepth = 24;
        constexpr juce::int64 maximumCustomIniSize = 256 * 1024;

        // The registry's limit for the library path (MAX_PATH less the terminator).
        constexpr int maximumLibraryPathLength = 259;

        void search (const juce::File& folder, int depth, std::set<juce::String>& visited, juce::Array<juce::File>& found)
        {
            if (depth > maximumSearchDepth || ! folder.isDirectory())
                return;

            // A folder reached again through a symbolic link is searched once: no endless loop.
            char resolved[PATH_MAX];
            const auto real = ::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String (resolved)
                                                                                                    : folder.getFullPathName();

            if (! visited.insert (real).second)
                return;

            juce::Array<juce::File> subfolders;

            // Hidden entries too: the driver's installer may put its folder anywhere below the program.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto& file = entry.getFile();

                if (entry.isDirectory())
                    subfolders.add (file);
                else if (file.getFileName() == customIniName)   // exact: the file system's names match case-sensitively here
                    found.add (file);
            }

            std::sort (subfolders.begin(), subfolders.end(),
                       [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

            for (const auto& subfolder : subfolders)
                search (subfolder, depth + 1, visited, found);
        }
    }

    UsbAudioDriverBinding::Settings UsbAudioDriverBinding::Settings::forRunningProgram()
    {
        return { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory(),
                 tavra::platform::getProgramFilesFolder() };
    }

    juce::Array<juce::File> UsbAudioDriverBinding::findCustomIniFiles (const juce::File& folder)
    {
        juce::Array<juce::File> found;
        std::set<juce::String> visited;
        search (folder, 0, visited, found);
        return found;
    }

    juce::File UsbAudioDriverBinding::findCustomIni (const Settings& settings, juce::File& lastFolderSearched)
    {
        lastFolderSearched = settings.programFolder;

        if (settings.programFolder != juce::File())
        {
            const auto found = findCustomIniFiles (settings.programFolder);

            if (! found.isEmpty())
                return found.getFirst();
        }

        auto programFiles = tavra::platform::Registry::readString (tavra::platform::Registry::Root::localMachine,
                                                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                                                   "ProgramFilesDir");
        auto programFilesFolder = juce::File::isAbsolutePath (programFiles) ? juce::File (programFiles)
                                                                            : settings.programFilesFolder;

        if (programFilesFolder == juce::File())
            return {};

        const auto makerFolder = programFilesFolder.getChildFile ("Maronel");
        lastFolderSearched = makerFolder;

        if (! makerFolder.isDirectory())
            return {};

        const auto found = findCustomIniFiles (makerFolder);
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

    juce::String UsbAudioDriverBinding::parseInterfaceGuid (const juce::String& text)
    {
        const auto keyStart = text.indexOfIgnoreCase (interfaceKey);

        if (keyStart < 0)
            return {};

        const auto valueStart = keyStart + interfaceKey.length();
        const auto close = text.indexOfChar (valueStart, '}');

        return close < 0 ? text.substring (valueStart) : text.substring (valueStart, close + 1);
    }

    juce::String UsbAudioDriverBinding::findLibraryPath (const juce::String& interfaceGuid)
    {
        using tavra::platform::Registry;

        if (interfaceGuid.isEmpty())
            return {};

        const auto value = Registry::readValue (Registry::Root::classesRoot, "CLSID\\" + interfaceGuid + "\\InprocServer32", {});

        if (! value.has_value()
            || (value->type != Registry::ValueType::string && value->type != Registry::ValueType::expandString)
            || value->text.length() > maximumLibraryPathLength)
            return {};

        return value->text;
    }

    std::unique_ptr<UsbAudioDriver> UsbAudioDriverBinding::bind (const Settings& settings)
    {
        juce::File lastFolder;
        const auto customIni = findCustomIni (settings, lastFolder);

        if (customIni == juce::File())
        {
            juce::Logger::writeToLog ("Failed to find custom.ini file: " + lastFolder.getFullPathName());
            return std::make_unique<UsbAudioDriver>();
        }

        std::unique_ptr<UsbAudioDriver> driver;

        if (customIni.getSize() <= maximumCustomIniSize)
        {
            const auto libraryPath = findLibraryPath (parseInterfaceGuid (customIni.loadFileAsString()));

            if (juce::File::isAbsolutePath (libraryPath))
                driver = UsbAudioDriver::load (juce::File (libraryPath));
        }

        if (driver == nullptr || ! driver->isLoaded())
        {
            juce::Logger::writeToLog ("Failed to load dll.");
            return std::make_unique<UsbAudioDriver>();
        }

        return driver;
    }
}
