#pragma once

#include <string>

namespace tavra::platform
{
    /** The per-user runtime folder: tavra-<uid> below $XDG_RUNTIME_DIR when that is an absolute path, else
        below /tmp. Lock files, sockets and temporary files of this user's programs live there, so another
        user must never own, reach or redirect it.
    */
    std::string perUserFolderPath();

    /** Makes the folder with owner-only access (0700), or checks the one that is there. Refused, with the
        reason in `problem`, when it is a link, not a folder, another user's, or open to others: below /tmp
        another user may have made it first.
    */
    bool makePrivateFolder (const std::string& folder, std::string& problem);

    /** The per-user runtime folder, made or checked by makePrivateFolder(); empty, with the reason, when refused. */
    std::string preparePerUserFolder (std::string& problem);
}
