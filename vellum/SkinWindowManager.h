#pragma once
// The per-window manager of the skinned UI, and the process-wide resource settings that every
// window shares: the program instance, where skins are read from and the open skin archive.

#include "vellum/PtrArray.h"
#include "vellum/RenderEngine.h"
#include "vellum/SkinArchive.h"
#include "vellum/SkinString.h"
#include "vellum/StringMap.h"

#include <platform/gdi.h>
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

// A font the manager created, with what it was created from and its metrics.
struct FontInfo {
    HFONT font = nullptr;
    CSkinString faceName;
    int size = 0;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    TEXTMETRICW metrics{};
};

class SkinWindowManager {
public:
    SkinWindowManager();
    ~SkinWindowManager();
    SkinWindowManager(const SkinWindowManager&) = delete;
    SkinWindowManager& operator=(const SkinWindowManager&) = delete;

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

    // Called by both message loops for every queued message before translation and
    // dispatch; true means the message was consumed.
    static bool FilterLoopMessage(MSG* msg);

    // ---- Window resources: fonts, images, shared colours ----------------------------------
    //
    // The default font and the shared colours come from the topmost manager of the parent
    // chain; fonts by parameters and font information are searched from here up the chain.

    // Refused when this manager is already in the chain above the proposed parent (a cycle).
    bool SetParentResourceManager(SkinWindowManager* parent);
    SkinWindowManager* GetParentResourceManager() const { return parentResources; }

    // Appended to this manager's custom fonts; none (and nothing added) when creation fails.
    HFONT AddFont(const wchar_t* face, int size, bool bold, bool underline, bool italic);
    // Replaces this manager's default font; false when the font cannot be created.
    bool SetDefaultFont(const wchar_t* face, int size, bool bold, bool underline, bool italic);
    HFONT GetDefaultFont();
    const FontInfo& GetDefaultFontInfo();
    int GetCustomFontCount() const { return customFonts.GetSize(); }
    // This manager's custom font of that index; the default font when out of range.
    HFONT GetFont(int index);
    // Exact match of every parameter (face without regard to case); null when absent.
    HFONT FindFont(const wchar_t* face, int size, bool bold, bool underline, bool italic);
    // The default font or a custom font of the chain; null for a handle of none of them.
    const FontInfo* GetFontInfo(HFONT font);

    // Loads and keeps the image under its name, replacing an image of the same name. A
    // resource type needs a name that starts with a digit (the resource number).
    const SkinImage* AddImage(const wchar_t* name, const wchar_t* resourceType = nullptr,
                              DWORD mask = 0);
    // The kept image, loaded on first use; a kept image is returned whatever type and mask
    // this call gives.
    const SkinImage* GetImage(const wchar_t* name, const wchar_t* resourceType = nullptr,
                              DWORD mask = 0);
    void RemoveAllImages();

    // Shared colours, 0xAARRGGBB.
    DWORD GetDisabledTextColor() const { return Topmost().disabledTextColor; }
    DWORD GetDefaultTextColor() const { return Topmost().defaultTextColor; }
    DWORD GetLinkColor() const { return Topmost().linkColor; }
    DWORD GetLinkHoverColor() const { return Topmost().linkHoverColor; }
    DWORD GetSelectedBackgroundColor() const { return Topmost().selectedBackgroundColor; }
    void SetDisabledTextColor(DWORD argb) { disabledTextColor = argb; }
    void SetDefaultTextColor(DWORD argb) { defaultTextColor = argb; }
    void SetLinkColor(DWORD argb) { linkColor = argb; }
    void SetLinkHoverColor(DWORD argb) { linkHoverColor = argb; }
    void SetSelectedBackgroundColor(DWORD argb) { selectedBackgroundColor = argb; }

    // The last mouse position in client coordinates; (-1,-1) until the mouse was seen.
    POINT GetMousePos() const { return mousePos; }
    void SetMousePos(POINT point) { mousePos = point; }

private:
    const SkinWindowManager& Topmost() const;
    SkinWindowManager& Topmost();
    static bool MakeFont(FontInfo& info, const wchar_t* face, int size, bool bold, bool underline,
                         bool italic);

    SkinWindowManager* parentResources = nullptr;
    POINT mousePos{-1, -1};

    FontInfo defaultFont;
    CPtrArray<FontInfo> customFonts;
    CStringMap<SkinImage> images;

    DWORD disabledTextColor = 0xFFA7A6AA;
    DWORD defaultTextColor = 0xFF000000;
    DWORD linkColor = 0xFF0000FF;
    DWORD linkHoverColor = 0xFFD3215F;
    DWORD selectedBackgroundColor = 0xFFBAE4FF;
};

} // namespace Vellum
