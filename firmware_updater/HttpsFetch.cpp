/*
 * Fetches a body over HTTPS in one blocking libcurl transfer. get first has getOrigin accept the
 * address, then libcurl calls writeBody for each chunk and checkStop while it runs, both reaching
 * the caller's options and sink through one Transfer on get's stack. getText is get with a memory
 * buffer as its sink.
 */
#include "firmware_updater/HttpsFetch.h"

#include <curl/curl.h>

#include <memory>

namespace
{
    // Holds references, so the options and the sink must outlive the transfer.
    struct Transfer
    {
        const HttpsFetch::Options& options;
        const HttpsFetch::Sink& sink;
        std::int64_t received = 0;
        bool refused = false;
    };

    // Counts a chunk before passing it on: with maxBytes 1000, chunks of 600 and 500 make 1100, so
    // the second never reaches the sink. The first already has, so a sink may hold part of a body
    // when get fails.
    size_t writeBody (char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*> (user);
        const auto bytes = size * count;
        transfer.received += static_cast<std::int64_t> (bytes);

        if (transfer.received > transfer.options.maxBytes || ! transfer.sink (data, bytes))
        {
            transfer.refused = true;
            return 0; // makes libcurl end the transfer with an error
        }

        return bytes;
    }

    // A non-zero result makes libcurl abort; refused stays false, so the caller gets libcurl's own
    // error text.
    int checkStop (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto& transfer = *static_cast<Transfer*> (user);
        return transfer.options.shouldStop && transfer.options.shouldStop() ? 1 : 0;
    }

    void initialiseOnce()
    {
        // A function-local static is initialised once even when several threads arrive together.
        static const bool done = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        juce::ignoreUnused (done);
    }

    struct UrlDeleter { void operator() (CURLU* u) const { curl_url_cleanup (u); } };
    struct EasyDeleter { void operator() (CURL* c) const { curl_easy_cleanup (c); } };
}

juce::String HttpsFetch::getOrigin (const juce::String& address)
{
    std::unique_ptr<CURLU, UrlDeleter> url (curl_url());

    // Without flags, libcurl refuses an address that has no scheme.
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, address.toRawUTF8(), 0) != CURLUE_OK)
        return {};

    auto part = [&url] (CURLUPart which, unsigned int flags) -> juce::String
    {
        char* text = nullptr;

        if (curl_url_get (url.get(), which, &text, flags) != CURLUE_OK || text == nullptr)
            return {};

        // Copied first, because the text belongs to libcurl and is released on the next line.
        juce::String result { juce::CharPointer_UTF8 (text) };
        curl_free (text);
        return result;
    };

    if (part (CURLUPART_SCHEME, 0).toLowerCase() != "https" || part (CURLUPART_USER, 0).isNotEmpty())
        return {};

    const auto host = part (CURLUPART_HOST, 0).toLowerCase();
    // The flag fills in the scheme's port when none is written: host "Update" without a port gives
    // "update:443".
    const auto port = part (CURLUPART_PORT, CURLU_DEFAULT_PORT);

    return host.isEmpty() || port.isEmpty() ? juce::String() : host + ":" + port;
}

juce::String HttpsFetch::getOriginOfHost (const juce::String& host)
{
    // A bare host name only: anything with a path, a scheme or credentials is no host.
    if (host.isEmpty() || host.containsAnyOf ("/?#@\\ "))
        return {};

    // A port in the text passes the check above and is parsed here, so "update" and "update:443"
    // give the same origin.
    return getOrigin ("https://" + host + "/");
}

bool HttpsFetch::get (const juce::String& address, const Options& options, const Sink& sink, juce::String* error)
{
    auto fail = [error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = why;

        return false;
    };

    if (getOrigin (address).isEmpty())
        return fail ("not an https address: " + address);

    initialiseOnce();
    std::unique_ptr<CURL, EasyDeleter> curl (curl_easy_init());

    if (curl == nullptr)
        return fail ("no transfer could be created");

    Transfer transfer { options, sink };
    auto* c = curl.get();

    curl_easy_setopt (c, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (c, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is not followed; its 3xx status then fails the check for 200 below.
    curl_easy_setopt (c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt (c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt (c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt (c, CURLOPT_TIMEOUT, options.timeoutSeconds);
    // A transfer that stalls for half a minute ends.
    curl_easy_setopt (c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (c, CURLOPT_LOW_SPEED_TIME, 30L);
    // Works when the server announces a length; writeBody's count bounds the answers that announce
    // none.
    curl_easy_setopt (c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t> (options.maxBytes));
    curl_easy_setopt (c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt (c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (c, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt (c, CURLOPT_XFERINFODATA, &transfer);
    // Progress reporting is off by default, and checkStop would not be called without this.
    curl_easy_setopt (c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (c, CURLOPT_USERAGENT, "MaronelDFU");

    if (options.caFile != juce::File())
        curl_easy_setopt (c, CURLOPT_CAINFO, options.caFile.getFullPathName().toRawUTF8());

    const auto result = curl_easy_perform (c);

    if (result != CURLE_OK)
        return fail (transfer.refused ? juce::String ("answer refused (too long or not taken)")
                                      : juce::String (curl_easy_strerror (result)));

    long status = 0;
    curl_easy_getinfo (c, CURLINFO_RESPONSE_CODE, &status);

    // Statuses from 400 up have already failed through CURLOPT_FAILONERROR; this turns away the
    // rest, such as 204 or 302.
    if (status != 200)
        return fail ("HTTP status " + juce::String (status));

    return true;
}

bool HttpsFetch::getText (const juce::String& address, const Options& options, juce::String& text, juce::String* error)
{
    juce::MemoryOutputStream body;
    const auto ok = get (address, options, [&body] (const void* data, std::size_t size) { return body.write (data, size); }, error);
    // A body cut short by a failure is dropped, so text is never partial.
    text = ok ? body.toUTF8() : juce::String();
    return ok;
}
