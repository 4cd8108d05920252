#include "device_server/app/ProfileImport.h"

#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/VersionComparison.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace treeIds = shared::treeIds;

namespace shared::importExport
{
    namespace
    {
        /** File systems whose files live on another machine. */
        bool isNetworkFileSystem (int fd)
        {
            struct statfs info;

            if (::fstatfs (fd, &info) != 0)
                return true;

            switch ((unsigned long) info.f_type)
            {
                case 0x6969UL:          // NFS
                case 0x517bUL:          // SMB
                case 0xff534d42UL:      // CIFS
                case 0xfe534d42UL:      // SMB2
                case 0x65735546UL:      // FUSE (sshfs and the like)
                case 0x564cUL:         // NCP
                case 0x6b414653UL:      // AFS
                    return true;
                default:
                    return false;
            }
        }

        struct OpenedFile
        {
            int fd = -1;
            juce::String problem;

            ~OpenedFile()   { if (fd >= 0) ::close (fd); }
        };

        /** Opens the path for reading after the checks; on success fd is open and problem empty. */
        void openChecked (const juce::String& path, OpenedFile& file)
        {
            if (! path.startsWithChar ('/'))
            {
                file.problem = "not an absolute path";
                return;
            }

            if (! path.endsWithIgnoreCase (".tpf"))
            {
                file.problem = "not a .tpf file";
                return;
            }

            // Non-blocking, so that opening a FIFO cannot wait for a writer.
            file.fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

            if (file.fd < 0)
            {
                file.problem = "cannot be opened: " + juce::String (std::strerror (errno));
                return;
            }

            struct stat info;

            if (::fstat (file.fd, &info) != 0 || ! S_ISREG (info.st_mode))
                file.problem = "not a regular file";
            else if (info.st_size > maximumImportFileSize)
                file.problem = "larger than " + juce::String (maximumImportFileSize) + " bytes";
            else if (isNetworkFileSystem (file.fd))
                file.problem = "on another machine";
        }

        juce::String findMinimumVersion (const juce::StringArray& minimumVersions, const juce::String& productId)
        {
            for (const auto& entry : minimumVersions)
                if (entry.upToFirstOccurrenceOf (":", false, false).equalsIgnoreCase (productId))
                    return entry.fromFirstOccurrenceOf (":", false, false);

            return {};
        }

        bool hasValue (const juce::var& value)
        {
            if (value.isVoid())
                return false;

            if (auto* array = value.getArray())
                return ! array->isEmpty();

            return value.toString().isNotEmpty();
        }
    }

    juce::String checkImportPath (const juce::String& path)
    {
        OpenedFile file;
        openChecked (path, file);
        return file.problem;
    }

    juce::ValueTree readImportFile (const juce::String& path, const juce::MemoryBlock& key)
    {
        OpenedFile file;
        openChecked (path, file);

        if (file.problem.isNotEmpty())
        {
            juce::Logger::writeToLog ("Profile file refused: " + path + " is " + file.problem);
            return {};
        }

        // Bounded even if the file grows after the check.
        juce::MemoryBlock data;
        char buffer[65536];

        for (;;)
        {
            const auto n = ::read (file.fd, buffer, sizeof (buffer));

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return {};

            if (n == 0)
                break;

            data.append (buffer, (size_t) n);

            if ((juce::int64) data.getSize() > maximumImportFileSize)
            {
                juce::Logger::writeToLog ("Profile file refused: " + path + " grew while it was read");
                return {};
            }
        }

        return readProfileData (data.getData(), data.getSize(), true, treeIds::Devices, key);
    }

    bool checkCompatibility (const juce::String& path, const IssueCallback& report, const juce::ValueTree& device,
                             const juce::String& formatVersion, const juce::StringArray& minimumVersions,
                             const juce::MemoryBlock& key)
    {
        auto fail = [&report] (COMPATIBILITY_ISSUE_TYPE issue)
        {
            if (report != nullptr)
                report (issue);

            return false;
        };

        const auto file = readImportFile (path, key);
        const auto fileDevice = file.getChildWithName (treeIds::Device);

        if (! fileDevice.getChildWithName (treeIds::State).isValid())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, the file holds no device state");
            return fail (INVALID_DATA);
        }

        if (fileDevice[treeIds::pid].toString() != device[treeIds::pid].toString())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, the profile is for another device");
            return fail (DIFFERENT_DEVICE);
        }

        const auto productId = juce::String ((int) fileDevice[treeIds::pid]);
        const auto minimumVersion = findMinimumVersion (minimumVersions, productId);

        if (minimumVersion.isEmpty())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, no profiles can be imported into product " + productId);
            return fail (IMPORT_FAILED);
        }

        if (! isVersionAtLeast (file[treeIds::version].toString(), formatVersion)
            || ! isVersionAtLeast (fileDevice[treeIds::version].toString(), minimumVersion))
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, incompatible versions");
            return fail (VERSIONS_INCOMPATIBLE);
        }

        if (report != nullptr)
            report (NO_ISSUE);

        return true;
    }

    bool importValues (juce::ValueTree target, const juce::ValueTree& source, const ValueModelService& models, bool logChanges)
    {
        bool changed = false;

        if (target.hasProperty (treeIds::value) && target.hasProperty (treeIds::key) && target.hasProperty (treeIds::name)
            && source.hasProperty (treeIds::value) && source.hasProperty (treeIds::key) && source.hasProperty (treeIds::name)
            && target[treeIds::name] == source[treeIds::name] && hasValue (source[treeIds::value]))
        {
            // A parameter without a model of its own is left alone rather than written unchecked.
            if (auto model = models.getValueModel ((int) target[treeIds::key]))
            {
                const auto value = model->constrain (source[treeIds::value]);
                const auto editable = ! target.hasProperty (treeIds::editable) || (bool) target[treeIds::editable];

                if (editable && value != target[treeIds::value])
                {
                    if (logChanges)
                        juce::Logger::writeToLog (target[treeIds::name].toString() + ", old value: " + target[treeIds::value].toString()
                                                  + " New value " + value.toString());

                    target.setProperty (treeIds::value, value, nullptr);
                    changed = true;
                }
            }
        }

        for (int i = 0; i < target.getNumChildren() && i < source.getNumChildren(); ++i)
            changed = importValues (target.getChild (i), source.getChild (i), models, logChanges) || changed;

        return changed;
    }
}
