#pragma once
// What controls report to windows (notifications) and what the manager hands to controls
// (control events), the listener interfaces, and the pump that routes a notification to a
// window's handler through chained notification maps.

#include "vellum/SkinString.h"

#include <platform/types.h>
#include <platform/user.h>

namespace Vellum {

class CControlUI;

// A notification from a control to the window's listeners.
struct NotifyMessage {
    CSkinString type; // one of the NotifyType texts
    CSkinString virtualWindow;
    CControlUI* sender = nullptr;
    DWORD timestamp = 0; // GetTickCount milliseconds
    POINT mousePoint{};  // last mouse position, client coordinates
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The notification types the framework raises; all are delivered synchronously.
namespace NotifyType {
inline constexpr const wchar_t* kWindowInit = L"windowinit";
inline constexpr const wchar_t* kSetFocus = L"setfocus";
inline constexpr const wchar_t* kKillFocus = L"killfocus";
inline constexpr const wchar_t* kClick = L"click";
inline constexpr const wchar_t* kMenu = L"menu";
inline constexpr const wchar_t* kTimer = L"timer";
inline constexpr const wchar_t* kSelectChanged = L"selectchanged";
inline constexpr const wchar_t* kTabSelect = L"tabselect";
inline constexpr const wchar_t* kItemClick = L"itemclick";
inline constexpr const wchar_t* kItemActivate = L"itemactivate";
inline constexpr const wchar_t* kItemSelect = L"itemselect";
inline constexpr const wchar_t* kHeaderClick = L"headerclick";
inline constexpr const wchar_t* kLink = L"link";
inline constexpr const wchar_t* kTextChanged = L"textchanged";
inline constexpr const wchar_t* kReturn = L"return";
inline constexpr const wchar_t* kScroll = L"scroll";
inline constexpr const wchar_t* kValueChanged = L"valuechanged";
inline constexpr const wchar_t* kDropDown = L"dropdown";
inline constexpr const wchar_t* kItemDbClick = L"itemdbclick";
inline constexpr const wchar_t* kShowActiveX = L"showactivex";
} // namespace NotifyType

// Control event types. The gaps (7, 8, 19) are unused; the values are fixed because
// controls compare ranges of them.
enum class ControlEventType : int {
    kKeyDown = 3,
    kKeyUp = 4,
    kChar = 5,
    kSysKey = 6,
    kMouseMove = 9,
    kMouseLeave = 10,
    kMouseEnter = 11,
    kMouseHover = 12,
    kButtonDown = 13,
    kButtonUp = 14,
    kRButtonDown = 15,
    kDoubleClick = 16,
    kContextMenu = 17,
    kScrollWheel = 18,
    kKillFocus = 20,
    kSetFocus = 21,
    kWindowSize = 22,
    kSetCursor = 23,
    kTimer = 24,
};

// Key state bits of a control event (the mouse-message flags plus Alt).
namespace EventKeyState {
inline constexpr WORD kLeftButton = 0x0001;
inline constexpr WORD kRightButton = 0x0002;
inline constexpr WORD kShift = 0x0004;
inline constexpr WORD kControl = 0x0008;
inline constexpr WORD kAlt = 0x0020;
} // namespace EventKeyState

// What the manager passes to a control's event operation.
struct ControlEvent {
    ControlEventType type = ControlEventType::kMouseMove;
    CControlUI* sender = nullptr;
    DWORD timestamp = 0;
    POINT mousePoint{};
    WORD keyChar = 0;
    WORD keyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// ---- Listener interfaces ----------------------------------------------------------------

class INotifyUI {
public:
    virtual void Notify(NotifyMessage& msg) = 0;

protected:
    ~INotifyUI() = default;
};

class IMessageFilterUI {
public:
    // `handled` tells the manager that the message is consumed.
    virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

protected:
    ~IMessageFilterUI() = default;
};

class ITranslateAccelerator {
public:
    // 0 means the message was consumed and is not dispatched.
    virtual LRESULT TranslateAccelerator(MSG* msg) = 0;

protected:
    ~ITranslateAccelerator() = default;
};

// ---- Notification maps --------------------------------------------------------------------

class CNotifyPump;

enum class NotifyHandlerKind : int {
    kEnd = 0,        // closes a table
    kParameters = 1, // handler receives (wParam, lParam)
    kMessage = 2,    // handler receives the whole notification
};

// Handlers are members of the window; a derived window's member converts to these with
// static_cast, which keeps the adjustment to the pump base inside the member pointer.
using NotifyParametersHandler = void (CNotifyPump::*)(WPARAM wParam, LPARAM lParam);
using NotifyMessageHandler = void (CNotifyPump::*)(NotifyMessage& msg);

struct NotifyMapEntry {
    const wchar_t* type = nullptr;
    const wchar_t* controlName = nullptr; // null or empty: any sender (the fallback)
    NotifyHandlerKind kind = NotifyHandlerKind::kEnd;
    NotifyParametersHandler parametersHandler = nullptr;
    NotifyMessageHandler messageHandler = nullptr;

    template <class Window>
    static constexpr NotifyMapEntry Parameters(const wchar_t* type, const wchar_t* controlName,
                                               void (Window::*handler)(WPARAM, LPARAM)) {
        return {type, controlName, NotifyHandlerKind::kParameters,
                static_cast<NotifyParametersHandler>(handler), nullptr};
    }
    template <class Window>
    static constexpr NotifyMapEntry Message(const wchar_t* type, const wchar_t* controlName,
                                            void (Window::*handler)(NotifyMessage&)) {
        return {type, controlName, NotifyHandlerKind::kMessage, nullptr,
                static_cast<NotifyMessageHandler>(handler)};
    }
    static constexpr NotifyMapEntry End() { return {}; }
};

// One class's map: its own table (ended by End()) and the accessor of its base class's map
// (null for the first map of a chain).
struct NotifyMap {
    const NotifyMap* (*baseMap)();
    const NotifyMapEntry* entries;
};

// Routes notifications to the handlers of a window's chained maps. A window class gives its
// map through a static accessor and returns it from GetNotifyMap.
class CNotifyPump {
public:
    // Walks the maps from the most derived to the base; within one table the first entry for
    // the type and the sender's name wins, else the table's last entry for the type with no
    // control name. True when a handler ran.
    bool DispatchNotify(NotifyMessage& msg);

protected:
    ~CNotifyPump() = default;

    // The most derived class's map; none by default.
    virtual const NotifyMap* GetNotifyMap() const { return nullptr; }

    // The sender's control name that named entries are compared with. Controls bring their
    // names with the control base; until then every sender is anonymous.
    virtual CSkinString NotifySenderName(const NotifyMessage& msg) const;
};

} // namespace Vellum
