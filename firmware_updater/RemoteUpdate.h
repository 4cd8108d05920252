#pragma once

#include "firmware_updater/FirmwareImage.h"
#include "firmware_updater/HttpsFetch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>

/** The update service: the latest firmware version of each connected model, and the download of a model's
    latest firmware file into an image holder.

    The products list "/products.json" is read from the primary host, else from the fallback host; both
    are settings, both reached over HTTPS only. A firmware file is fetched from the address the list gives,
    on any host but over HTTPS only, into a new, uniquely named file of the user's own temporary folder, and
    is accepted when it is a firmware file; one of another version than the service announced is accepted
    with a note that says so. The download runs on the thread "Upgrade Image Download Thread" and ends with
    exactly one call of the end callback.
*/
class RemoteUpdate : private juce::Thread
{
public:
    struct Settings
    {
        juce::String primaryHost, fallbackHost; // "host" or "host:port"
        juce::File caFile;                      // trusted authorities for the service; the system's when empty
        juce::File downloadFolder;              // where firmware files are written
        long connectTimeoutSeconds = 10;
        std::int64_t maxListBytes = 1024 * 1024;

        /** The build's hosts, each replaced by $TAVRA_FIRMWARE_PRIMARY_HOST, $TAVRA_FIRMWARE_FALLBACK_HOST
            and $TAVRA_FIRMWARE_CA_FILE when set; downloads go to the per-user temporary folder. */
        static Settings fromEnvironment();
    };

    static constexpr const char* notAvailable = "N/A";
    static constexpr const char* notListed = "Product not on local device list";
    static constexpr const char* noUrl = "url not found";

    /** Called once per started download, on the download thread: whether a firmware file was obtained. */
    using EndCallback = std::function<void (bool obtained)>;

    explicit RemoteUpdate (Settings settings);
    ~RemoteUpdate() override;

    /** The "latest_release" record of the product's "firmware-img" component: primary host first; a list
        without "products" ends the search. Blocks the calling thread for the fetches. */
    bool findLatestRelease (const juce::String& serverName, juce::var& release);

    /** Notes a table row's product; on the last row, the versions of newly seen products are fetched. */
    void addProduct (const juce::String& productIdText, bool isLastRow);

    /** The version for a row: false (with "Product not on local device list") for a product without a
        server name, false (version untouched) for one not added yet. */
    bool getLatestVersion (const juce::String& productIdText, juce::String& version) const;

    /** Starts the download of the product's latest firmware into the holder; false when the service lists
        no firmware for it or a download runs already. */
    bool requestDownload (const juce::String& productIdText, FirmwareImage& destination, EndCallback onEnd);

    bool isDownloading() const noexcept { return downloading; }

    /** What the user should hear about the last download beyond its result (a refused address, a version
        other than the announced one); empty when nothing. Read once the download has ended. */
    juce::String getDownloadNote() const    { return note; }

    /** Parses a products list whose nesting is bounded; false for anything else. */
    static bool parseProductsList (const juce::String& text, juce::var& parsed);

private:
    void run() override;
    bool download();
    juce::String serverNameFor (const juce::String& productIdText) const;
    juce::StringArray getListAddresses() const;

    const Settings settings;
    std::map<juce::String, juce::String> latestVersions;
    bool pending = false;

    std::atomic<bool> downloading { false };
    juce::String downloadAddress, announcedVersion, note;
    FirmwareImage* destination = nullptr;
    EndCallback onEnd;
};
