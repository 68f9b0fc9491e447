/*
 * Keeps process-wide settings in one lazily built struct reached through Resources(), so every
 * static getter and setter shares the instance, skin folder, archive name and mode, and the
 * kept-open archive. Each manager owns a default font made from the stock GUI font, custom fonts
 * made by MakeFont, and images cached by name, and frees all of them in its destructor. The
 * default font and the shared colours are read from the topmost manager of the parent chain, while
 * font searches walk from this manager upwards. Term releases the kept archive; otherwise it lives
 * until the static struct is destroyed.
 */
#include "vellum/SkinWindowManager.h"

#include <platform/shell.h>

#include <cwchar>
#include <memory>
#include <string>

namespace Vellum {

// ---- Process-wide resources --------------------------------------------------------------

namespace {

constexpr const wchar_t* kMemoryArchiveName = L"membuffer";

// keptArchive is set only by the keep-open and memory paths of SetSkinArchive, and it is released
// whenever either overload changes the setting.
struct ProcessResources {
    HINSTANCE instance = nullptr;
    HINSTANCE resourceModule = nullptr;
    CSkinString skinFolder;
    CSkinString archiveName;
    SkinArchiveMode archiveMode = SkinArchiveMode::kOpenPerLoad;
    std::unique_ptr<CSkinArchive> keptArchive;
};

// A function-local static is built on first use, so any static method can run first and they all
// see the same struct.
ProcessResources& Resources() {
    static ProcessResources resources;
    return resources;
}

// The module's file name, however long.
CSkinString ModuleFileName(HINSTANCE module) {
    // Starts at MAX_PATH and doubles, so a long path costs one extra call per doubling (260, then
    // 520, and so on).
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD got = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0)
            return CSkinString();
        // A result equal to the buffer size means the name was cut, so only a strictly smaller
        // count is accepted as the whole name.
        if (got < path.size())
            return CSkinString(path.data(), static_cast<int>(got));
        path.resize(path.size() * 2);
    }
}

} // namespace

HINSTANCE SkinWindowManager::GetInstance() {
    return Resources().instance;
}

void SkinWindowManager::SetInstance(HINSTANCE instance) {
    Resources().instance = instance;
}

HINSTANCE SkinWindowManager::GetResourceInstance() {
    const ProcessResources& resources = Resources();
    return resources.resourceModule ? resources.resourceModule : resources.instance;
}

void SkinWindowManager::SetResourceInstance(HINSTANCE module) {
    Resources().resourceModule = module;
}

CSkinString SkinWindowManager::GetInstancePath() {
    CSkinString path = ModuleFileName(Resources().instance);
    // For "/opt/app/bin/app" the slash is at 12 and Left(13) gives "/opt/app/bin/"; a name with no
    // '/' yields an empty string.
    int slash = path.ReverseFind(L'/');
    return slash >= 0 ? path.Left(slash + 1) : CSkinString();
}

const CSkinString& SkinWindowManager::GetSkinFolder() {
    return Resources().skinFolder;
}

void SkinWindowManager::SetSkinFolder(const wchar_t* path) {
    CSkinString& folder = Resources().skinFolder;
    folder = path;
    // An empty path stays empty: adding a separator would turn "not chosen yet" into the
    // root folder.
    if (folder.IsEmpty())
        return;
    // For "skins" the last character is 's', so "skins/" is stored; "skins/" and "skins\\" are
    // kept as they are.
    wchar_t last = folder.GetAt(folder.GetLength() - 1);
    if (last != L'/' && last != L'\\')
        folder += L'/';
}

void SkinWindowManager::SetSkinArchive(const wchar_t* name, SkinArchiveMode mode) {
    ProcessResources& resources = Resources();
    // A null name compares as "", so switching between null and "" in the same mode changes
    // nothing.
    if (resources.archiveName == (name ? name : L"") && resources.archiveMode == mode)
        return;
    // The old archive is closed before the new one is opened, so two archives are never held at
    // once.
    resources.keptArchive.reset();
    resources.archiveName = name;
    resources.archiveMode = mode;
    // The file is opened right away from the current skin folder, so the folder must be set first;
    // changing the folder later does not reopen it. Whatever Open returns is kept, including null.
    if (mode == SkinArchiveMode::kKeepOpen && !resources.archiveName.IsEmpty())
        resources.keptArchive = CSkinArchive::Open(resources.skinFolder + resources.archiveName);
}

void SkinWindowManager::SetSkinArchive(const void* data, std::size_t length) {
    ProcessResources& resources = Resources();
    if (resources.archiveName == kMemoryArchiveName)
        return;
    resources.keptArchive.reset();
    resources.archiveName = kMemoryArchiveName;
    // The memory archive is always kept open, whatever mode was set before.
    resources.archiveMode = SkinArchiveMode::kKeepOpen;
    resources.keptArchive = CSkinArchive::OpenMemory(data, length);
}

const CSkinString& SkinWindowManager::GetSkinArchiveName() {
    return Resources().archiveName;
}

SkinArchiveMode SkinWindowManager::GetSkinArchiveMode() {
    return Resources().archiveMode;
}

CSkinArchive* SkinWindowManager::GetSkinArchive() {
    return Resources().keptArchive.get();
}

void SkinWindowManager::Term() {
    Resources().keptArchive.reset();
}

// ---- Window resources ----------------------------------------------------------------------

namespace {

// Metrics need a DC with the font selected; a window's paint DC may not exist yet.
TEXTMETRICW MeasureFont(HFONT font) {
    // Zero-initialised, so a failed DC leaves all-zero metrics rather than garbage.
    TEXTMETRICW metrics{};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return metrics;
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsW(dc, &metrics);
    // The previous object is restored before DeleteDC, so the caller's font is never deleted or
    // left selected in a dead DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    return metrics;
}

// The default font and MakeFont both start from this description, so fields they do not set, such
// as pitch and quality, follow the stock font.
LOGFONTW StockFontDescription() {
    LOGFONTW description{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description);
    description.lfCharSet = DEFAULT_CHARSET;
    return description;
}

bool SameFont(const FontInfo& info, const wchar_t* face, int size, bool bold, bool underline,
              bool italic) {
    // A FontInfo with no handle never matches, so a failed or cleared entry cannot be returned by
    // FindFont.
    return info.font && info.faceName.CompareNoCase(face) == 0 && info.size == size &&
           info.bold == bold && info.underline == underline && info.italic == italic;
}

} // namespace

SkinWindowManager::SkinWindowManager() {
    LOGFONTW description = StockFontDescription();
    defaultFont.font = CreateFontIndirectW(&description);
    defaultFont.faceName = description.lfFaceName;
    // A negative lfHeight asks for character height in pixels, so lfHeight -11 gives size 11;
    // MakeFont reverses this with lfHeight = -size.
    defaultFont.size = -description.lfHeight;
    defaultFont.bold = description.lfWeight >= FW_BOLD;
    defaultFont.underline = description.lfUnderline != 0;
    defaultFont.italic = description.lfItalic != 0;
    if (defaultFont.font)
        defaultFont.metrics = MeasureFont(defaultFont.font);
}

SkinWindowManager::~SkinWindowManager() {
    // Images go first, then the custom fonts this manager created; the default handle is deleted
    // only when creating it succeeded.
    RemoveAllImages();
    for (FontInfo* info : customFonts) {
        DeleteObject(info->font);
        delete info;
    }
    customFonts.Empty();
    if (defaultFont.font)
        DeleteObject(defaultFont.font);
}

bool SkinWindowManager::SetParentResourceManager(SkinWindowManager* parent) {
    // The walk starts at the proposed parent, so setting oneself is refused, as is A taking B when
    // B's chain already reaches A; a null parent is always accepted and detaches the manager.
    for (SkinWindowManager* above = parent; above; above = above->parentResources)
        if (above == this)
            return false;
    parentResources = parent;
    return true;
}

const SkinWindowManager& SkinWindowManager::Topmost() const {
    // Ends because SetParentResourceManager refuses cycles.
    const SkinWindowManager* top = this;
    while (top->parentResources)
        top = top->parentResources;
    return *top;
}

SkinWindowManager& SkinWindowManager::Topmost() {
    SkinWindowManager* top = this;
    while (top->parentResources)
        top = top->parentResources;
    return *top;
}

bool SkinWindowManager::MakeFont(FontInfo& info, const wchar_t* face, int size, bool bold,
                                 bool underline, bool italic) {
    LOGFONTW description = StockFontDescription();
    // Clearing the whole face and copying at most LF_FACESIZE - 1 characters keeps the name
    // terminated; a null face leaves it empty.
    std::wmemset(description.lfFaceName, 0, LF_FACESIZE);
    if (face)
        std::wcsncpy(description.lfFaceName, face, LF_FACESIZE - 1);
    description.lfHeight = -size;
    if (bold)
        description.lfWeight += FW_BOLD;
    description.lfUnderline = underline ? 1 : 0;
    description.lfItalic = italic ? 1 : 0;
    // info is filled only after creation succeeds, so a failure leaves the caller's FontInfo as it
    // was.
    HFONT font = CreateFontIndirectW(&description);
    if (!font)
        return false;
    info.font = font;
    // Read back from the description, so a face longer than the field is stored cut, as the font
    // was made.
    info.faceName = description.lfFaceName;
    info.size = size;
    info.bold = bold;
    info.underline = underline;
    info.italic = italic;
    info.metrics = MeasureFont(font);
    return true;
}

HFONT SkinWindowManager::AddFont(const wchar_t* face, int size, bool bold, bool underline,
                                 bool italic) {
    // If MakeFont fails, the unique_ptr frees the FontInfo; after success release hands ownership
    // to customFonts, which the destructor frees.
    auto info = std::make_unique<FontInfo>();
    if (!MakeFont(*info, face, size, bold, underline, italic))
        return nullptr;
    HFONT font = info->font;
    customFonts.Add(info.release());
    return font;
}

bool SkinWindowManager::SetDefaultFont(const wchar_t* face, int size, bool bold, bool underline,
                                       bool italic) {
    FontInfo made;
    // The old default font is deleted only after the new one exists, so a failure keeps the
    // current font. Getters read the topmost manager, so on a child this font is reached only
    // through GetFontInfo.
    if (!MakeFont(made, face, size, bold, underline, italic))
        return false;
    if (defaultFont.font)
        DeleteObject(defaultFont.font);
    defaultFont = made;
    return true;
}

HFONT SkinWindowManager::GetDefaultFont() {
    return Topmost().defaultFont.font;
}

const FontInfo& SkinWindowManager::GetDefaultFontInfo() {
    return Topmost().defaultFont;
}

HFONT SkinWindowManager::GetFont(int index) {
    // A null entry from GetAt falls back to the topmost manager's default font, not this manager's
    // own.
    if (FontInfo* info = customFonts.GetAt(index))
        return info->font;
    return GetDefaultFont();
}

HFONT SkinWindowManager::FindFont(const wchar_t* face, int size, bool bold, bool underline,
                                  bool italic) {
    // Treated as "" so it matches fonts created with a null face, whose stored name is empty.
    if (!face)
        face = L"";
    // The nearest manager wins when several in the chain hold an identical font; default fonts are
    // not searched.
    for (SkinWindowManager* manager = this; manager; manager = manager->parentResources)
        for (FontInfo* info : manager->customFonts)
            if (SameFont(*info, face, size, bold, underline, italic))
                return info->font;
    return nullptr;
}

const FontInfo* SkinWindowManager::GetFontInfo(HFONT font) {
    if (!font)
        return nullptr;
    // The topmost default is checked first, then each manager's default and custom fonts from here
    // upwards.
    if (GetDefaultFontInfo().font == font)
        return &GetDefaultFontInfo();
    for (SkinWindowManager* manager = this; manager; manager = manager->parentResources) {
        if (manager->defaultFont.font == font)
            return &manager->defaultFont;
        for (FontInfo* info : manager->customFonts)
            if (info->font == font)
                return info;
    }
    return nullptr;
}

const SkinImage* SkinWindowManager::AddImage(const wchar_t* name, const wchar_t* resourceType,
                                             DWORD mask) {
    if (!name || !*name)
        return nullptr;
    std::unique_ptr<SkinImage> image;
    if (resourceType && *resourceType) {
        // A resource is named by its number.
        if (*name >= L'0' && *name <= L'9')
            image = RenderEngine::LoadSkinImage(static_cast<UINT>(std::wcstoul(name, nullptr, 10)),
                                                resourceType, mask);
    } else {
        image = RenderEngine::LoadSkinImage(name, nullptr, mask);
    }
    if (!image)
        return nullptr;
    SkinImage* kept = image.release();
    // The map does not own its values: Set returns the image it replaced, and that image is
    // deleted here. The key is the name alone, so type and mask are not part of it.
    delete images.Set(name, kept);
    return kept;
}

const SkinImage* SkinWindowManager::GetImage(const wchar_t* name, const wchar_t* resourceType,
                                             DWORD mask) {
    if (!name || !*name)
        return nullptr;
    // Find also moves the entry to the front of its bucket.
    if (SkinImage* kept = images.Find(name))
        return kept;
    return AddImage(name, resourceType, mask);
}

void SkinWindowManager::RemoveAllImages() {
    // The values are deleted before RemoveAll drops the entries that point to them.
    images.ForEach([](const CSkinString&, SkinImage* image) { delete image; });
    images.RemoveAll();
}

// The routing of loop messages (accelerators, pre-filters, Tab and shortcuts) comes with the
// manager's window side; until then no message is consumed.
bool SkinWindowManager::FilterLoopMessage(MSG*) {
    return false;
}

} // namespace Vellum
