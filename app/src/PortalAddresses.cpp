// The portal and service-host addresses.

#include "app/PortalAddresses.h"

#include "Caches.h"
#include "app/Settings.h"
#include "platform/text.h"

#include <mutex>

// The empty wide literal in front turns the adjacent build-time literal into a wide one, so each
// base is a wchar_t array.
const wchar_t kPortalBase[] = L"" QUORVAN_PORTAL_BASE;
const wchar_t kStatisticsBase[] = L"" QUORVAN_STATISTICS_BASE;

namespace {

// One slot per builder; an empty slot means not yet built, and ResetAddressCaches clears all of
// them at once.
struct AddressCaches {
    std::wstring home;
    std::wstring channel[4];
    std::wstring live;
    std::wstring favorite;
    std::wstring history;
    std::wstring searchPrefix;
    std::wstring startPage;
    std::wstring updateCheck;
};
AddressCaches caches;

// Built while empty, then kept: a value inserted while still empty stays empty.
template <typename Build> std::wstring Cached(std::wstring& slot, Build build) {
    // Emptiness is the only marker, so a builder that returns an empty string is run again on the
    // next call.
    if (slot.empty())
        slot = build();
    return slot;
}

// Joins the path to whatever portalBase holds at the first call, so CheckInstallAndLoadSettings
// must have set it; a result built on an empty base still holds the path, is not empty and is
// kept.
std::wstring OnPortal(std::wstring& slot, const wchar_t* path) {
    return Cached(slot, [&] { return GetAppConfig().portalBase + path; });
}

} // namespace

std::wstring HomeUrl() {
    return Cached(caches.home, [] {
        std::wstring name = GetPackageBaseName();
        const std::wstring& base = GetAppConfig().portalBase;
        // For example, a packageName of "Setup_1.exe" gives base + "/?Setup_1", and an empty base
        // name gives the bare base.
        return name.empty() ? base : base + L"/?" + name;
    });
}

std::wstring ChannelUrl1() {
    return OnPortal(caches.channel[0], L"/index.php?r=search/index&channelId=1");
}

std::wstring ChannelUrl2() {
    return OnPortal(caches.channel[1], L"/index.php?r=search/index&channelId=2");
}

std::wstring ChannelUrl3() {
    return OnPortal(caches.channel[2], L"/index.php?r=search/index&channelId=3");
}

std::wstring ChannelUrl4() {
    return OnPortal(caches.channel[3], L"/index.php?r=search/index&channelId=4");
}

std::wstring LiveUrl() {
    return OnPortal(caches.live, L"/index.php?r=live/index");
}

std::wstring FavoriteUrl() {
    // The identifier goes in as stored, unencoded.
    return Cached(caches.favorite, [] {
        return GetAppConfig().portalBase + L"/index.php?r=favorite/list&clientId=" +
               GetClientIdSetting();
    });
}

std::wstring HistoryUrl() {
    return OnPortal(caches.history, L"/index.php?r=history/list");
}

std::wstring SearchUrlPrefix() {
    return OnPortal(caches.searchPrefix, L"/index.phtm?r=search/index&word=");
}

std::wstring StartPageUrl() {
    return OnPortal(caches.startPage, L"/start.html");
}

std::wstring UpdateCheckUrl() {
    // Built on the updaters' worker threads, two of which may ask at once.
    static std::mutex building;
    // The lock covers both the emptiness check and the build, so two threads cannot both write the
    // shared slot at once.
    std::lock_guard lock(building);
    return Cached(caches.updateCheck, [] {
        return GetAppConfig().statisticsBase + L"/?r=api/update/windows&productId=1&version=" +
               GetVersionSetting();
    });
}

std::wstring EncodeSearchWord(const std::wstring& word) {
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring encoded;
    for (char byte : platform::ToUtf8(word)) {
        // Going through unsigned char keeps bytes of 0x80 and above positive, so b >> 4 indexes
        // hex in range; for example "é" is the UTF-8 bytes 0xC3 0xA9 and becomes "%C3%A9".
        auto b = static_cast<unsigned char>(byte);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            encoded += static_cast<wchar_t>(b);
        } else {
            encoded += L'%';
            encoded += hex[b >> 4];
            encoded += hex[b & 0xF];
        }
    }
    return encoded;
}

void ResetAddressCaches() {
    caches = AddressCaches{};
}
