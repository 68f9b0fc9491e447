#pragma once
// The per-window manager of the skinned UI, and the process-wide resource settings that every
// window shares: the program instance, where skins are read from and the open skin archive.

#include "vellum/SkinArchive.h"
#include "vellum/SkinString.h"

#include <platform/types.h>

#include <cstddef>

namespace Vellum {

// How a named skin archive is used by skin loads.
enum class SkinArchiveMode {
    kOpenPerLoad, // every load opens the archive and closes it again
    kKeepOpen,    // opened once, kept until program end
};

// The process-wide colour adjustment that skins opt into with "colorhsl".
struct HslAdjustment {
    int hue = 180;
    int saturation = 100;
    int luminance = 100;
};

class SkinWindowManager {
public:
    // ---- Process-wide resources (GUI thread only) -----------------------------------------

    static HINSTANCE GetInstance();
    static void SetInstance(HINSTANCE instance);
    // Resources are loaded from this module when one was set, else from the program instance.
    static HINSTANCE GetResourceInstance();
    static void SetResourceInstance(HINSTANCE module);

    // The program's own folder, ending with "/".
    static CSkinString GetInstancePath();

    // Ends with a separator ("/" is added unless the path ends with "/" or "\"); empty means
    // no folder has been chosen yet.
    static const CSkinString& GetSkinFolder();
    static void SetSkinFolder(const wchar_t* path);

    // The skin archive, by file name in the skin folder. Nothing happens when the same name is
    // already set with the same mode; otherwise a kept archive is closed first. An empty name
    // means skins are plain files in the skin folder.
    static void SetSkinArchive(const wchar_t* name, SkinArchiveMode mode);
    // The skin archive over a buffer that outlives the program's windows; its name is
    // "membuffer". Ignored while an archive over memory is set.
    static void SetSkinArchive(const void* data, std::size_t length);
    static const CSkinString& GetSkinArchiveName();
    static SkinArchiveMode GetSkinArchiveMode();
    // The kept-open archive; null when none is open (skin loads then open the named file).
    static CSkinArchive* GetSkinArchive();

    static HslAdjustment GetHslAdjustment() { return HslAdjustment{}; }

    // Program end: closes the kept archive.
    static void Term();
};

} // namespace Vellum
