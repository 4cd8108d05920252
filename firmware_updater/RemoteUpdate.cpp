/*
 * Looks up firmware releases in a products list fetched over HTTPS and downloads the latest one
 * for a product. Table rows come in through addProduct(), which gathers server names in a map and
 * fetches their versions together at the last row; getLatestVersion() only reads that map.
 * requestDownload() looks the release up afresh on the calling thread, fills the fields the run
 * needs and starts the thread, which fetches to a temporary file, checks it and loads it into the
 * caller's image. The atomic flag downloading guards those fields: a request that finds it set
 * changes nothing.
 */
#include "firmware_updater/RemoteUpdate.h"

#include "firmware_updater/ExclusiveFile.h"
#include "firmware_updater/FirmwareProducts.h"

#include "platform/PlatformFolders.h"
#include "shared/model/json/BoundedJsonReader.h"

#include "FirmwareUpdaterSettings.h"

namespace
{
    void log (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    constexpr int maximumNesting = 32;

    // The JSON reader recurses per level: a document nested deeper than any products list is refused unread.
    bool nestingIsBounded (const juce::String& text)
    {
        int depth = 0;
        bool inString = false, escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            // Brackets inside a string are text and do not count. The character after a backslash
            // is passed over, so the inner quote of "a\"[" does not end the string and its bracket
            // stays uncounted.
            if (inString)
            {
                if (escaped)          escaped = false;
                else if (c == '\\')   escaped = true;
                else if (c == '"')    inString = false;
            }
            else if (c == '"')                  inString = true;
            else if (c == '[' || c == '{')
            {
                // Depth 32 still passes; the 33rd bracket open at the same time is refused.
                if (++depth > maximumNesting)
                    return false;
            }
            else if (c == ']' || c == '}')      --depth;
        }

        return true;
    }

    juce::String environment (const char* name, const juce::String& fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        return value.isNotEmpty() ? value : fallback;
    }

    // "1.2.3" and "v1.2.3" name the same release.
    juce::String normaliseVersion (const juce::String& version)
    {
        return version.trim().trimCharactersAtStart ("vV");
    }
}

RemoteUpdate::Settings RemoteUpdate::Settings::fromEnvironment()
{
    Settings s;
    s.primaryHost = environment ("TAVRA_FIRMWARE_PRIMARY_HOST", tavra::build::firmware::primaryUpdateHost);
    s.fallbackHost = environment ("TAVRA_FIRMWARE_FALLBACK_HOST", tavra::build::firmware::fallbackUpdateHost);

    // A relative path is ignored and caFile stays empty, which leaves the choice to the system's
    // authorities.
    if (const auto ca = environment ("TAVRA_FIRMWARE_CA_FILE", {}); juce::File::isAbsolutePath (ca))
        s.caFile = juce::File (ca);

    // A per-user folder another user could reach holds no download: none is made then (the run says why).
    juce::String problem;
    const auto folder = tavra::platform::getUserTemporaryFolder (&problem);
    s.downloadFolder = problem.isEmpty() ? folder : juce::File();
    return s;
}

RemoteUpdate::RemoteUpdate (Settings settingsToUse)
    : juce::Thread ("Upgrade Image Download Thread"), settings (std::move (settingsToUse))
{
}

RemoteUpdate::~RemoteUpdate()
{
    // The exit flag reaches a running fetch through shouldStop. The run still calls its end
    // callback during this wait, so the image holder and whatever the callback uses must still
    // exist then.
    stopThread (-1);
}

juce::StringArray RemoteUpdate::getListAddresses() const
{
    juce::StringArray addresses;

    for (const auto& host : { settings.primaryHost, settings.fallbackHost })
        addresses.add ("https://" + host + "/products.json");

    return addresses;
}

bool RemoteUpdate::parseProductsList (const juce::String& text, juce::var& parsed)
{
    parsed = juce::var();
    juce::String error;
    parsed = nestingIsBounded (text) ? shared::parseBoundedJson (text, error) : juce::var();
    return ! parsed.isVoid();
}

// Tries the hosts in order and stops at the first matching product and component. A failed fetch,
// or a list that lacks this product, leads on to the next host.
bool RemoteUpdate::findLatestRelease (const juce::String& serverName, juce::var& release)
{
    HttpsFetch::Options options;
    options.caFile = settings.caFile;
    options.maxBytes = settings.maxListBytes;
    options.connectTimeoutSeconds = settings.connectTimeoutSeconds;
    options.timeoutSeconds = 60;

    for (const auto& address : getListAddresses())
    {
        // A host setting that makes no well-formed address is skipped like a failed fetch.
        if (HttpsFetch::getOrigin (address).isEmpty())
            continue;

        juce::String text, error;
        juce::var list;

        if (! HttpsFetch::getText (address, options, text, &error) || ! parseProductsList (text, list))
        {
            log ("Products list not read from " + address + (error.isNotEmpty() ? ": " + error : juce::String()));
            continue;
        }

        const auto* products = list.getProperty ("products", {}).getArray();

        if (products == nullptr)
            return false;

        for (const auto& product : *products)
        {
            const auto& name = product.getProperty ("name", {});

            // toString() would turn a number into text as well, so only a name that is a string
            // may match.
            if (! name.isString() || name.toString() != serverName)
                continue;

            if (const auto* components = product.getProperty ("components", {}).getArray())
            {
                for (const auto& component : *components)
                {
                    const auto& componentName = component.getProperty ("name", {});

                    if (componentName.isString() && componentName.toString() == "firmware-img")
                    {
                        // A component without a "latest_release" still returns true, with a void
                        // record, so callers check the type of what they read from it.
                        release = component.getProperty ("latest_release", {});
                        return true;
                    }
                }
            }
        }
    }

    return false;
}

juce::String RemoteUpdate::serverNameFor (const juce::String& productIdText) const
{
    const auto id = productIdText.getIntValue();
    // containsOnly() accepts an empty text, hence the separate test, and it rejects a minus sign.
    // The upper limit stops 70000 from being cut down to 4464 by the cast.
    return productIdText.containsOnly ("0123456789") && productIdText.isNotEmpty() && id <= 0xffff
               ? FirmwareProducts::getServerName (static_cast<std::uint16_t> (id))
               : juce::String();
}

// A product without a server name is kept under the empty name, stays "N/A" and is not fetched. A
// version that could not be fetched stays "N/A" too, and is tried again only after a new name has
// come in, because only a new name sets pending.
void RemoteUpdate::addProduct (const juce::String& productIdText, bool isLastRow)
{
    const auto name = serverNameFor (productIdText);

    if (latestVersions.find (name) == latestVersions.end())
    {
        latestVersions[name] = notAvailable;
        pending = true;
    }

    // One round of fetches serves the whole table: with new products in rows A, B, A, only the
    // third call goes to the network, and the same table shown again fetches nothing.
    if (! pending || ! isLastRow)
        return;

    for (auto& [serverName, version] : latestVersions)
    {
        // Only the products added since the last fetch: every key's version is fetched once.
        if (version != notAvailable)
            continue;

        juce::var release;

        if (serverName.isNotEmpty() && findLatestRelease (serverName, release))
        {
            const auto& found = release.getProperty ("version", {});
            version = found.isString() ? found.toString() : juce::String (notAvailable);
        }
    }

    pending = false;
}

bool RemoteUpdate::getLatestVersion (const juce::String& productIdText, juce::String& version) const
{
    const auto name = serverNameFor (productIdText);

    // Tested before the map, since addProduct() may have stored the empty name there as "N/A".
    if (name.isEmpty())
    {
        version = notListed;
        return false;
    }

    const auto found = latestVersions.find (name);

    if (found == latestVersions.end())
        return false;

    version = found->second;
    return true;
}

bool RemoteUpdate::requestDownload (const juce::String& productIdText, FirmwareImage& holder, EndCallback callback)
{
    if (downloading)
        return false;

    const auto name = serverNameFor (productIdText);
    juce::var release;

    // The list is fetched again here, on the caller's thread, so address and version come from one
    // current record and not from latestVersions.
    if (name.isEmpty() || ! findLatestRelease (name, release))
        return false;

    const auto& url = release.getProperty ("binary", {}).getProperty ("url", {});
    const auto& version = release.getProperty ("version", {});

    // The last thread run has ended (downloading was false): the thread object can start again.
    stopThread (-1);

    downloadAddress = url.isString() ? url.toString() : juce::String (noUrl);
    announcedVersion = version.isString() ? version.toString() : juce::String();
    note.clear();
    destination = &holder;
    onEnd = std::move (callback);
    // Set before the start, because run() clears it and could finish before startThread() returns
    // here.
    downloading = true;

    if (! startThread())
    {
        // Without a thread nothing would clear the flag. The callback is dropped uncalled: the
        // false return is the whole answer.
        downloading = false;
        onEnd = nullptr;
        return false;
    }

    return true;
}

void RemoteUpdate::run()
{
    const auto obtained = download();
    // Taken out before the flag is cleared, because a new request may write onEnd from then on.
    // The callback is called last and so sees isDownloading() as false.
    auto callback = std::move (onEnd);
    onEnd = nullptr;
    downloading = false;

    if (callback)
        callback (obtained);
}

bool RemoteUpdate::download()
{
    // Any host the products list names, but over HTTPS only: downloaded firmware is code.
    if (HttpsFetch::getOrigin (downloadAddress).isEmpty())
    {
        log ("Firmware address refused, not an HTTPS address: " + downloadAddress);
        note = "The update service gave the firmware address \"" + downloadAddress
             + "\", which is not an HTTPS address: firmware is downloaded over HTTPS only.";
        return false;
    }

    ExclusiveFile target;

    if (! target.create (settings.downloadFolder, "firmware-", ".img"))
    {
        juce::String problem;

        // fromEnvironment() leaves the folder empty when the per-user one had a problem; it is
        // asked for again only to get the reason for the log.
        if (settings.downloadFolder == juce::File())
            tavra::platform::getUserTemporaryFolder (&problem);

        log ("No file for the firmware download in " + settings.downloadFolder.getFullPathName() + " " + problem);
        return false;
    }

    HttpsFetch::Options options;
    options.caFile = settings.caFile;
    options.maxBytes = FirmwareImage::maxFileSize;
    options.connectTimeoutSeconds = settings.connectTimeoutSeconds;
    options.shouldStop = [this] { return threadShouldExit(); };

    juce::String error;
    const auto fetched = HttpsFetch::get (downloadAddress, options,
                                          [&target] (const void* data, std::size_t size) { return target.write (data, size); },
                                          &error);
    const auto written = target.close();
    bool accepted = false;

    if (! fetched || ! written)
    {
        log ("Firmware download failed: " + (error.isNotEmpty() ? error : juce::String ("file not written")));
    }
    else
    {
        juce::MemoryBlock bytes;
        // The bytes go into a local image first, so a file that is no firmware leaves the caller's
        // holder as it was.
        FirmwareImage received;

        if (! target.getFile().loadFileAsData (bytes) || ! received.loadData (bytes.getData(), bytes.getSize(), "firmware.img"))
        {
            log ("Downloaded file is not a firmware file: " + received.getLastError());
        }
        else
        {
            // The service may list a release before or after its file changes: told, not refused.
            if (announcedVersion.isNotEmpty() && normaliseVersion (received.getDisplayVersion()) != normaliseVersion (announcedVersion))
            {
                log ("Firmware file version " + received.getDisplayVersion() + " differs from the announced " + announcedVersion);
                note = "The downloaded firmware is version " + received.getDisplayVersion() + "; the update service announced "
                     + announcedVersion + ".";
            }

            // This runs on the download thread, so the holder must not be used elsewhere until the
            // callback comes.
            accepted = destination->loadData (bytes.getData(), bytes.getSize(), "firmware.img");
        }
    }

    target.getFile().deleteFile();
    return accepted;
}
