#include "vellum/SkinWindowManager.h"

#include <platform/shell.h>

#include <memory>
#include <string>

namespace Vellum {

// ---- Process-wide resources --------------------------------------------------------------

namespace {

constexpr const wchar_t* kMemoryArchiveName = L"membuffer";

struct ProcessResources {
    HINSTANCE instance = nullptr;
    HINSTANCE resourceModule = nullptr;
    CSkinString skinFolder;
    CSkinString archiveName;
    SkinArchiveMode archiveMode = SkinArchiveMode::kOpenPerLoad;
    std::unique_ptr<CSkinArchive> keptArchive;
};

ProcessResources& Resources() {
    static ProcessResources resources;
    return resources;
}

// The module's file name, however long.
CSkinString ModuleFileName(HINSTANCE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD got = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0)
            return CSkinString();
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
    wchar_t last = folder.GetAt(folder.GetLength() - 1);
    if (last != L'/' && last != L'\\')
        folder += L'/';
}

void SkinWindowManager::SetSkinArchive(const wchar_t* name, SkinArchiveMode mode) {
    ProcessResources& resources = Resources();
    if (resources.archiveName == (name ? name : L"") && resources.archiveMode == mode)
        return;
    resources.keptArchive.reset();
    resources.archiveName = name;
    resources.archiveMode = mode;
    if (mode == SkinArchiveMode::kKeepOpen && !resources.archiveName.IsEmpty())
        resources.keptArchive = CSkinArchive::Open(resources.skinFolder + resources.archiveName);
}

void SkinWindowManager::SetSkinArchive(const void* data, std::size_t length) {
    ProcessResources& resources = Resources();
    if (resources.archiveName == kMemoryArchiveName)
        return;
    resources.keptArchive.reset();
    resources.archiveName = kMemoryArchiveName;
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

} // namespace Vellum
