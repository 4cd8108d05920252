/*
 * Turns an installed driver's traces on disk and in the registry into a loaded UsbAudioDriver.
 * bind runs the chain: custom.ini is located and its text read, chooseInterfaceGuid settles on a
 * class id, findLibraryPath maps that id to a library, and UsbAudioDriver::load opens it. The
 * registry's entry for the chosen implementation takes precedence over the id in custom.ini, yet
 * the file must exist in either case, because bind stops without it. The steps share no state;
 * each reports failure as an empty text or an empty File, which the next step passes on until bind
 * logs it.
 */
#include "device_server/usb/driver/UsbAudioDriverBinding.h"

#include "platform/PlatformFolders.h"
#include "platform/Registry.h"
#include "platform/usbaudio_linux/AudioClassConfiguration.h"

#include "TavraBuildSettings.h"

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

        const juce::String driversKey ("SOFTWARE\\Maronel\\UsbAudioDrivers");
        const juce::String driverSetting ("TAVRA_USB_DRIVER");

        // A device's descriptors in sysfs: the device descriptor and its configurations (a few KB at most).
        constexpr juce::int64 maximumDescriptorsSize = 64 * 1024;
        // Checked before the vendor id is read, so that bytes 8 and 9 are inside the block.
        constexpr size_t deviceDescriptorSize = 18;

        // Depth-first, with a folder's own match added before its subfolders are entered. The
        // order decides which file wins, since findCustomIni takes the first: "custom.ini" comes
        // before "a/custom.ini", and "a/x/custom.ini" before "b/custom.ini".
        void search (const juce::File& folder, int depth, std::set<juce::String>& visited, juce::Array<juce::File>& found)
        {
            // The starting folder has depth 0, so folders down to depth 24 are read and one at
            // depth 25 is skipped.
            if (depth > maximumSearchDepth || ! folder.isDirectory())
                return;

            // A folder reached again through a symbolic link is searched once: no endless loop.
            char resolved[PATH_MAX];
            // The resolved path is the identity of a folder, so two links to the same place
            // compare equal. Where realpath fails, the unresolved name stands in and the folder is
            // still searched.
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

            // Directory iteration promises no order. Without the sort, the first match could
            // differ between machines with the same files.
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
        // Set before any search, so the failure log names a folder even when no program-files
        // folder is known.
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
        // A missing, empty or relative registry value fails the absolute-path test and gives way
        // to the folder from the settings.
        auto programFilesFolder = juce::File::isAbsolutePath (programFiles) ? juce::File (programFiles)
                                                                            : settings.programFilesFolder;

        if (programFilesFolder == juce::File())
            return {};

        const auto makerFolder = programFilesFolder.getChildFile ("Maronel");
        // Recorded before the existence check, so that the log names the maker's folder also when
        // it is missing.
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
        // The search for the brace starts at the value, so a "}" earlier in the text has no
        // effect. With "InterfaceGUID = {12}" at the start of the text, the value begins at 16 and
        // the brace is at 19; substring excludes its end, hence close + 1 to give "{12}".
        const auto close = text.indexOfChar (valueStart, '}');

        return close < 0 ? text.substring (valueStart) : text.substring (valueStart, close + 1);
    }

    juce::String UsbAudioDriverBinding::findLibraryPath (const juce::String& interfaceGuid)
    {
        using tavra::platform::Registry;

        if (interfaceGuid.isEmpty())
            return {};

        // The empty value name asks for the key's default value, where a COM class registration
        // keeps its library path.
        const auto value = Registry::readValue (Registry::Root::classesRoot, "CLSID\\" + interfaceGuid + "\\InprocServer32", {});

        // Only text values count, and the length limit is inclusive: 259 characters pass, 260 give
        // an empty text.
        if (! value.has_value()
            || (value->type != Registry::ValueType::string && value->type != Registry::ValueType::expandString)
            || value->text.length() > maximumLibraryPathLength)
            return {};

        return value->text;
    }

    bool UsbAudioDriverBinding::isMakerAudioClassDeviceListed (const juce::File& usbDeviceFolder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (usbDeviceFolder, false, "*", juce::File::findDirectories))
        {
            const auto descriptors = entry.getFile().getChildFile ("descriptors");
            juce::MemoryBlock bytes;

            // Interfaces and hubs without readable descriptors are no such device.
            if (descriptors.getSize() > maximumDescriptorsSize || ! descriptors.loadFileAsData (bytes) || bytes.getSize() < deviceDescriptorSize)
                continue;

            const auto* data = static_cast<const uint8_t*> (bytes.getData());
            // USB descriptors store numbers low byte first, and the vendor id is at offset 8:
            // bytes 0x34 0x12 give 0x1234.
            const auto vendorId = (uint16_t) (data[8] | data[9] << 8);

            // The vendor id alone is not enough. A maker's device without an audio-control
            // interface is passed over and the loop goes on to the next one.
            if (vendorId == tavra::build::makerVendorId
                && usbaudiolinux::AudioClassConfiguration::parse (data, bytes.getSize()).audioControlInterface.has_value())
                return true;
        }

        return false;
    }

    juce::String UsbAudioDriverBinding::chooseDriverName (const Settings& settings, juce::String& why)
    {
        // Spaces and letter case are forgiven: " USB " selects "usb". An unset variable becomes an
        // empty text, which falls through to the bus check without a log line.
        const auto setting = juce::SystemStats::getEnvironmentVariable (driverSetting, {}).trim().toLowerCase();

        // A valid setting decides before the bus is looked at, so "usb" is chosen even with no
        // such device connected.
        if (setting == simulatedDriverName || setting == usbDriverName)
        {
            why = driverSetting + "=" + setting;
            return setting;
        }

        if (setting.isNotEmpty())
            juce::Logger::writeToLog (driverSetting + " is \"" + setting + "\", neither \"" + simulatedDriverName + "\" nor \""
                                      + usbDriverName + "\": the driver is chosen by the bus");

        if (isMakerAudioClassDeviceListed (settings.usbDeviceFolder))
        {
            why = "a maker's Audio Class device is on the bus";
            return usbDriverName;
        }

        why = "no maker's Audio Class device is on the bus";
        return simulatedDriverName;
    }

    juce::String UsbAudioDriverBinding::findRegisteredDriver (const juce::String& name)
    {
        using tavra::platform::Registry;
        return Registry::readString (Registry::Root::localMachine, driversKey, name);
    }

    juce::String UsbAudioDriverBinding::chooseInterfaceGuid (const juce::String& customIniText, const Settings& settings)
    {
        juce::String why;
        const auto name = chooseDriverName (settings, why);

        // Only a machine with several implementations lists them; one with a single driver keeps custom.ini's.
        if (const auto chosen = findRegisteredDriver (name); chosen.isNotEmpty())
        {
            // Logged only when the registry lists the choice; otherwise the chosen name has no
            // influence on what is bound.
            juce::Logger::writeToLog ("USB audio driver: " + name + " (" + why + ")");
            return chosen;
        }

        return parseInterfaceGuid (customIniText);
    }

    // The result is never null, so callers test isLoaded() instead of the pointer.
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

        // A file of exactly 262144 bytes is still read. A larger one leaves the driver null and
        // ends in the failure branch below.
        if (customIni.getSize() <= maximumCustomIniSize)
        {
            const auto libraryPath = findLibraryPath (chooseInterfaceGuid (customIni.loadFileAsString(), settings));

            // An empty path, from a missing class id or registration, is not absolute, so load is
            // not called for it.
            if (juce::File::isAbsolutePath (libraryPath))
                driver = UsbAudioDriver::load (juce::File (libraryPath));
        }

        // Null means that load was never reached, unloaded that it failed; both end in the same
        // log line and a fresh unloaded driver.
        if (driver == nullptr || ! driver->isLoaded())
        {
            juce::Logger::writeToLog ("Failed to load dll.");
            return std::make_unique<UsbAudioDriver>();
        }

        return driver;
    }
}
