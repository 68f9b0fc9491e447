/*
 * Routes one notification to one handler. DispatchNotify walks a window's chained maps, starting
 * at GetNotifyMap and following each baseMap accessor, lets FindEntry pick an entry from each
 * table, and calls that entry's member pointer on this pump. The default NotifySenderName is
 * empty, so only entries naming no control can match.
 */
#include "vellum/Notify.h"

namespace Vellum {

namespace {

bool IsAnySender(const wchar_t* controlName) {
    return controlName == nullptr || controlName[0] == L'\0';
}

// The entry of one table for the notification: an exact (type, name) match at once, else the
// last entry of the type that names no control.
const NotifyMapEntry* FindEntry(const NotifyMapEntry* entries, const CSkinString& type,
                                const CSkinString& senderName) {
    const NotifyMapEntry* fallback = nullptr;
    // A null table is skipped like an empty one, and scanning stops at the kEnd entry.
    for (const NotifyMapEntry* entry = entries; entry && entry->kind != NotifyHandlerKind::kEnd;
         ++entry) {
        if (!entry->type || type.Compare(entry->type) != 0)
            continue;
        if (IsAnySender(entry->controlName))
            fallback = entry;
        else if (senderName.Compare(entry->controlName) == 0)
            return entry;
    }
    return fallback;
}

} // namespace

bool CNotifyPump::DispatchNotify(NotifyMessage& msg) {
    const CSkinString senderName = NotifySenderName(msg);
    for (const NotifyMap* map = GetNotifyMap(); map;
         map = map->baseMap ? map->baseMap() : nullptr) {
        const NotifyMapEntry* entry = FindEntry(map->entries, msg.type, senderName);
        if (!entry)
            continue;
        if (entry->kind == NotifyHandlerKind::kParameters && entry->parametersHandler)
            (this->*entry->parametersHandler)(msg.wParam, msg.lParam);
        else if (entry->kind == NotifyHandlerKind::kMessage && entry->messageHandler)
            (this->*entry->messageHandler)(msg);
        // The first map with any match ends the walk, so an any-sender entry in a derived map
        // hides a named entry in a base map.
        return true;
    }
    return false;
}

CSkinString CNotifyPump::NotifySenderName(const NotifyMessage&) const {
    return CSkinString();
}

} // namespace Vellum
