#pragma once
// The system web browser control (CLSID_WebBrowser, com.h): its automation interface, the
// dispatch identifiers of its events, the document and window of a loaded page, and the
// callbacks a host installs on a document (UI handler, download manager).
//
// The control is created with CoCreateInstance, embedded through the OLE interfaces of ole.h,
// and raises its events by IDispatch::Invoke on every sink advised at its connection point for
// DIID_DWebBrowserEvents2, the arguments last first, by-reference slots where the host may
// answer (Cancel, ppDisp, Headers...). The member lists are this platform's own ABI: the
// members the control offers, in the documented order.

#include "platform/com.h"
#include "platform/ole.h"

// ---- Identifiers ------------------------------------------------------------------------------

inline constexpr IID IID_IWebBrowser2{
    0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
inline constexpr IID DIID_DWebBrowserEvents2{
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
inline constexpr IID IID_IDocHostUIHandler{
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
inline constexpr IID IID_ICustomDoc{
    0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr IID IID_IDownloadManager{
    0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};
// The service a site's IServiceProvider answers with its download manager.
inline constexpr GUID SID_SDownloadManager = IID_IDownloadManager;
inline constexpr IID IID_IHTMLDocument2{
    0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
inline constexpr IID IID_IHTMLWindow2{
    0x332C4427, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
inline constexpr IID IID_IHTMLEventObj{
    0x3050F32D, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// The command group of the document host's commands (script errors among them).
inline constexpr GUID CGID_DocHostCommandHandler{
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};

// ---- DWebBrowserEvents2 -----------------------------------------------------------------------
// Arguments are listed first to last; DISPPARAMS holds them last first.

// (Text) status bar text.
constexpr DISPID DISPID_STATUSTEXTCHANGE = 102;
constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;
// (Command, Enable): Command is CSC_NAVIGATEFORWARD or CSC_NAVIGATEBACK (VT_I4), Enable
// VT_BOOL.
constexpr DISPID DISPID_COMMANDSTATECHANGE = 105;
constexpr DISPID DISPID_DOWNLOADBEGIN = 106;
// (Progress, ProgressMax), both VT_I4.
constexpr DISPID DISPID_PROGRESSCHANGE = 108;
constexpr DISPID DISPID_PROPERTYCHANGE = 112;
// (Text) the document's title, VT_BSTR.
constexpr DISPID DISPID_TITLECHANGE = 113;
// (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel): pDisp VT_DISPATCH, the
// next five VT_BYREF|VT_VARIANT (Headers holds a VT_BSTR the host may replace), Cancel
// VT_BYREF|VT_BOOL.
constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
// (ppDisp, Cancel): ppDisp VT_BYREF|VT_DISPATCH, Cancel VT_BYREF|VT_BOOL.
constexpr DISPID DISPID_NEWWINDOW2 = 251;
// (pDisp, URL): URL VT_BYREF|VT_VARIANT.
constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
constexpr DISPID DISPID_ONQUIT = 253;
constexpr DISPID DISPID_ONVISIBLE = 254;
// (pDisp, URL): URL VT_BYREF|VT_VARIANT.
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
constexpr DISPID DISPID_WINDOWCLOSING = 263;
constexpr DISPID DISPID_FILEDOWNLOAD = 270;
// (pDisp, URL, TargetFrameName, StatusCode, Cancel): all but pDisp VT_BYREF|VT_VARIANT,
// Cancel VT_BYREF|VT_BOOL.
constexpr DISPID DISPID_NAVIGATEERROR = 271;
// (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl): dwFlags VT_UI4 (NWMF_*), the two
// addresses VT_BSTR.
constexpr DISPID DISPID_NEWWINDOW3 = 273;

constexpr LONG CSC_UPDATECOMMANDS = -1;
constexpr LONG CSC_NAVIGATEFORWARD = 1;
constexpr LONG CSC_NAVIGATEBACK = 2;

// Flags of NewWindow3.
constexpr DWORD NWMF_UNLOADING = 0x1;
constexpr DWORD NWMF_USERINITED = 0x2;
constexpr DWORD NWMF_FIRST = 0x4;
constexpr DWORD NWMF_OVERRIDEKEY = 0x8;
constexpr DWORD NWMF_SHOWHELP = 0x10;
constexpr DWORD NWMF_HTMLDIALOG = 0x20;
constexpr DWORD NWMF_FROMDIALOGCHILD = 0x40;
constexpr DWORD NWMF_USERREQUESTED = 0x80;
constexpr DWORD NWMF_USERALLOWED = 0x100;

// ---- Documents and windows --------------------------------------------------------------------

class IHTMLWindow2;

// The event being handled by the page's scripts; its properties (errorLine, errorMessage...)
// are read through IDispatch.
class IHTMLEventObj : public IDispatch {};
PLATFORM_BIND_IID(IHTMLEventObj);

class IHTMLDocument2 : public IDispatch {
public:
    STDMETHOD(get_Script)(IDispatch** script) = 0;
    STDMETHOD(get_title)(BSTR* title) = 0;
    STDMETHOD(get_URL)(BSTR* url) = 0;
    STDMETHOD(get_readyState)(BSTR* state) = 0;
    STDMETHOD(get_parentWindow)(IHTMLWindow2** window) = 0;
};
PLATFORM_BIND_IID(IHTMLDocument2);

class IHTMLWindow2 : public IDispatch {
public:
    STDMETHOD(get_document)(IHTMLDocument2** document) = 0;
    STDMETHOD(get_name)(BSTR* name) = 0;
    // The event being dispatched, or null outside an event.
    STDMETHOD(get_event)(IHTMLEventObj** event) = 0;
    // Gives the page the keyboard focus.
    STDMETHOD(focus)() = 0;
};
PLATFORM_BIND_IID(IHTMLWindow2);

// ---- IWebBrowser2 -----------------------------------------------------------------------------

using READYSTATE = LONG;
constexpr READYSTATE READYSTATE_UNINITIALIZED = 0;
constexpr READYSTATE READYSTATE_LOADING = 1;
constexpr READYSTATE READYSTATE_LOADED = 2;
constexpr READYSTATE READYSTATE_INTERACTIVE = 3;
constexpr READYSTATE READYSTATE_COMPLETE = 4;

using SHANDLE_PTR = LONG_PTR;

// Flags of Navigate and Navigate2 (VT_I4).
constexpr LONG navOpenInNewWindow = 0x1;
constexpr LONG navNoHistory = 0x2;
constexpr LONG navNoReadFromCache = 0x4;
constexpr LONG navNoWriteToCache = 0x8;

// Levels of Refresh2 (VT_I4).
constexpr LONG REFRESH_NORMAL = 0;
constexpr LONG REFRESH_IFEXPIRED = 1;
constexpr LONG REFRESH_COMPLETELY = 3;

class IWebBrowser2 : public IDispatch {
public:
    STDMETHOD(GoBack)() = 0;
    STDMETHOD(GoForward)() = 0;
    STDMETHOD(GoHome)() = 0;
    // Optional arguments may be null or VT_EMPTY. Headers: a VT_BSTR of "Name: value" lines
    // separated by "\r\n".
    STDMETHOD(Navigate)
    (BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData, VARIANT* headers) = 0;
    STDMETHOD(Refresh)() = 0;
    STDMETHOD(Refresh2)(VARIANT* level) = 0;
    STDMETHOD(Stop)() = 0;
    // The control's own automation object: what a host hands back through NewWindow2's
    // ppDisp to have a new window open in this control.
    STDMETHOD(get_Application)(IDispatch** application) = 0;
    STDMETHOD(get_Parent)(IDispatch** parent) = 0;
    STDMETHOD(get_Container)(IDispatch** container) = 0;
    // The loaded document (IHTMLDocument2, ICustomDoc); null with S_FALSE before the first.
    STDMETHOD(get_Document)(IDispatch** document) = 0;
    STDMETHOD(get_LocationName)(BSTR* name) = 0;
    STDMETHOD(get_LocationURL)(BSTR* url) = 0;
    STDMETHOD(get_Busy)(VARIANT_BOOL* busy) = 0;
    STDMETHOD(Quit)() = 0;
    // Named properties of the host's choice, kept by the control.
    STDMETHOD(PutProperty)(BSTR name, VARIANT value) = 0;
    STDMETHOD(GetProperty)(BSTR name, VARIANT* value) = 0;
    STDMETHOD(get_HWND)(SHANDLE_PTR* window) = 0;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;
    // url: a VT_BSTR (or VT_BYREF|VT_VARIANT holding one).
    STDMETHOD(Navigate2)
    (VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
     VARIANT* headers) = 0;
    STDMETHOD(QueryStatusWB)(OLECMDID command, OLECMDF* status) = 0;
    STDMETHOD(ExecWB)(OLECMDID command, OLECMDEXECOPT options, VARIANT* in, VARIANT* out) = 0;
    STDMETHOD(get_ReadyState)(READYSTATE* state) = 0;
    // Silent: no dialog boxes of the engine's own (script errors and the like).
    STDMETHOD(get_Silent)(VARIANT_BOOL* silent) = 0;
    STDMETHOD(put_Silent)(VARIANT_BOOL silent) = 0;
};
PLATFORM_BIND_IID(IWebBrowser2);

// ---- Document host callbacks ------------------------------------------------------------------

// DOCHOSTUIINFO::dwFlags.
constexpr DWORD DOCHOSTUIFLAG_DIALOG = 0x1;
constexpr DWORD DOCHOSTUIFLAG_DISABLE_HELP_MENU = 0x2;
constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4;
constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;
constexpr DWORD DOCHOSTUIFLAG_DISABLE_SCRIPT_INACTIVE = 0x10;
constexpr DWORD DOCHOSTUIFLAG_OPENNEWWIN = 0x20;
constexpr DWORD DOCHOSTUIFLAG_DISABLE_OFFSCREEN = 0x40;
constexpr DWORD DOCHOSTUIFLAG_FLAT_SCROLLBAR = 0x80;
constexpr DWORD DOCHOSTUIFLAG_DIV_BLOCKDEFAULT = 0x100;
constexpr DWORD DOCHOSTUIFLAG_ACTIVATE_CLIENTHIT_ONLY = 0x200;
constexpr DWORD DOCHOSTUIFLAG_OVERRIDEBEHAVIORFACTORY = 0x400;
constexpr DWORD DOCHOSTUIFLAG_CODEPAGELINKEDFONTS = 0x800;
constexpr DWORD DOCHOSTUIFLAG_URL_ENCODING_DISABLE_UTF8 = 0x1000;
constexpr DWORD DOCHOSTUIFLAG_URL_ENCODING_ENABLE_UTF8 = 0x2000;
constexpr DWORD DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE = 0x4000;
constexpr DWORD DOCHOSTUIFLAG_ENABLE_INPLACE_NAVIGATION = 0x10000;
constexpr DWORD DOCHOSTUIFLAG_IME_ENABLE_RECONVERSION = 0x20000;
constexpr DWORD DOCHOSTUIFLAG_THEME = 0x40000;
constexpr DWORD DOCHOSTUIFLAG_NOTHEME = 0x80000;
constexpr DWORD DOCHOSTUIFLAG_NOPICS = 0x100000;
constexpr DWORD DOCHOSTUIFLAG_NO3DOUTERBORDER = 0x200000;

// DOCHOSTUIINFO::dwDoubleClick.
constexpr DWORD DOCHOSTUIDBLCLK_DEFAULT = 0;
constexpr DWORD DOCHOSTUIDBLCLK_SHOWPROPERTIES = 1;
constexpr DWORD DOCHOSTUIDBLCLK_SHOWCODE = 2;

// Menu identifiers of ShowContextMenu.
constexpr DWORD CONTEXT_MENU_DEFAULT = 0;
constexpr DWORD CONTEXT_MENU_IMAGE = 1;
constexpr DWORD CONTEXT_MENU_CONTROL = 2;
constexpr DWORD CONTEXT_MENU_TABLE = 3;
constexpr DWORD CONTEXT_MENU_TEXTSELECT = 4;
constexpr DWORD CONTEXT_MENU_ANCHOR = 5;
constexpr DWORD CONTEXT_MENU_UNKNOWN = 6;

// Filled by the host's GetHostInfo. `cbSize` is whatever the host writes; the control does not
// compare it with sizeof. The two texts, when set, are task memory the control frees.
struct DOCHOSTUIINFO {
    ULONG cbSize;
    DWORD dwFlags;
    DWORD dwDoubleClick;
    OLECHAR* pchHostCss;
    OLECHAR* pchHostNS;
};

class IDocHostUIHandler : public IUnknown {
public:
    // S_OK: the host handled it (the engine shows no menu); S_FALSE: the engine's own menu.
    STDMETHOD(ShowContextMenu)
    (DWORD id, POINT* point, IUnknown* commandTarget, IDispatch* object) = 0;
    STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* info) = 0;
    STDMETHOD(ShowUI)
    (DWORD id, IOleInPlaceActiveObject* activeObject, IOleCommandTarget* commandTarget,
     IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) = 0;
    STDMETHOD(HideUI)() = 0;
    STDMETHOD(UpdateUI)() = 0;
    STDMETHOD(EnableModeless)(BOOL enable) = 0;
    STDMETHOD(OnDocWindowActivate)(BOOL activate) = 0;
    STDMETHOD(OnFrameWindowActivate)(BOOL activate) = 0;
    STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
    // S_OK: the host used the key; S_FALSE: the engine handles it.
    STDMETHOD(TranslateAccelerator)(LPMSG message, const GUID* commandGroup, DWORD commandId) = 0;
    STDMETHOD(GetOptionKeyPath)(LPOLESTR* keyPath, DWORD reserved) = 0;
    STDMETHOD(GetDropTarget)(IDropTarget* dropTarget, IDropTarget** replacement) = 0;
    // The object page scripts reach as window.external.
    STDMETHOD(GetExternal)(IDispatch** external) = 0;
    // S_OK with a task-memory address in *urlOut: navigate there instead.
    STDMETHOD(TranslateUrl)(DWORD translate, LPWSTR urlIn, LPWSTR* urlOut) = 0;
    STDMETHOD(FilterDataObject)(IDataObject* data, IDataObject** replacement) = 0;
};
PLATFORM_BIND_IID(IDocHostUIHandler);

class ICustomDoc : public IUnknown {
public:
    STDMETHOD(SetUIHandler)(IDocHostUIHandler* handler) = 0;
};
PLATFORM_BIND_IID(ICustomDoc);

// Binding details of a download; nothing on this platform reads them.
struct BINDINFO;

class IDownloadManager : public IUnknown {
public:
    // `moniker`'s display name is the address to download.
    STDMETHOD(Download)
    (IMoniker* moniker, IBindCtx* bindContext, DWORD bindVerb, LONG bindFlags, BINDINFO* bindInfo,
     LPCOLESTR headers, LPCOLESTR redirect, UINT codePage) = 0;
};
PLATFORM_BIND_IID(IDownloadManager);
