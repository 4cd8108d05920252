/*
 * Gives network tests a real TLS server on loopback. A TestCertificate has the openssl command
 * write a key and a self-signed certificate into a temporary folder. An HttpsTestServer hands both
 * paths, with a folder of its own, to a Python script that runs as a child process. Tests then
 * change the server's answers by writing or deleting files in that folder, and read the request
 * log back from it.
 */
#pragma once

#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

namespace tavra::test
{
    /** A certificate authority made for one test: a self-signed certificate for 127.0.0.1 and localhost. */
    class TestCertificate
    {
    public:
        TestCertificate()
        {
            juce::ChildProcess openssl;
            // Clients compare the host they dialled with subjectAltName, so both the address and
            // the name are listed. CA:TRUE lets the same file act as the authority that a client
            // is told to trust.
            const juce::StringArray command { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                              "-nodes", "-days", "2", "-subj", "/CN=tavra-test",
                                              "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                                              "-addext", "basicConstraints=critical,CA:TRUE",
                                              "-keyout", getKeyFile().getFullPathName(), "-out", getCertificateFile().getFullPathName() };
            EXPECT_TRUE (openssl.start (command, juce::ChildProcess::wantStdErr));
            // Reading to the end of the output waits for openssl to finish; the check below would
            // otherwise run too early.
            openssl.readAllProcessOutput();
            EXPECT_TRUE (getCertificateFile().existsAsFile());
        }

        juce::File getCertificateFile() const { return folder.getChildFile ("ca.pem"); }
        juce::File getKeyFile() const         { return folder.getChildFile ("key.pem"); }

    private:
        TemporaryFolder folder;
    };

    /** The test HTTPS server (https_test_server.py) serving a folder of its own on a loopback port. */
    class HttpsTestServer
    {
    public:
        explicit HttpsTestServer (const TestCertificate& certificate)
        {
            const juce::StringArray command { "python3", juce::String (TAVRA_HTTPS_TEST_SERVER), folder.getFolder().getFullPathName(),
                                              certificate.getCertificateFile().getFullPathName(),
                                              certificate.getKeyFile().getFullPathName() };
            EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut));

            // The first line is the port.
            juce::String line;
            char c = 0;

            // Read byte by byte, since the server keeps its output open while it runs. If the
            // process ends early, the loop stops, the line stays short and the port check fails.
            while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
                line += c;

            port = line.trim().getIntValue();
            EXPECT_GT (port, 0) << "the test server did not start";
        }

        ~HttpsTestServer() { process.kill(); }

        /** "127.0.0.1:port", or "localhost:port" for the same server under its other name. */
        juce::String host (bool byName = false) const { return (byName ? "localhost:" : "127.0.0.1:") + juce::String (port); }

        void serve (const juce::String& path, const juce::String& text) const
        {
            // "/files/a.img" and "files/a.img" name the same file. The parent folder is created
            // first so that nested paths can be written.
            auto file = folder.getChildFile (path.trimCharactersAtStart ("/"));
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
        }

        void serve (const juce::String& path, const std::vector<std::uint8_t>& bytes) const
        {
            auto file = folder.getChildFile (path.trimCharactersAtStart ("/"));
            file.getParentDirectory().createDirectory();
            file.replaceWithData (bytes.data(), bytes.size());
        }

        /** Answers 404 for the path from now on. */
        void remove (const juce::String& path) const
        {
            folder.getChildFile (path.trimCharactersAtStart ("/")).deleteFile();
        }

        /** The paths requested so far, in order. */
        juce::StringArray requests() const
        {
            // A log that does not exist yet reads as an empty string, which gives an empty list.
            auto lines = juce::StringArray::fromLines (folder.getChildFile ("requests.log").loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

        int port = 0;

    private:
        // Declared before the process, so it is destroyed after it.
        TemporaryFolder folder;
        juce::ChildProcess process;
    };
}
