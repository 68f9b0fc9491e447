/*
 * Declares, as abstract classes of pure STDMETHOD members, the OLE interfaces through which an
 * embedded control and the container hosting it talk, plus the records and flag values those calls
 * pass. The container gives the control its client site through IOleObject. While activating, the
 * control asks that site (IOleInPlaceSite and its windowless extensions) for windows, frame and
 * rectangles. The container then drives the control through IOleInPlaceObject, the view interfaces
 * and IPersistStreamInit. Nothing here holds state; the file fixes only types, record layouts and
 * constant values, and each interface is followed by PLATFORM_BIND_IID once its class and its IID_
 * constant both exist.
 */
#pragma once
// OLE embedding: the interfaces between a control and the container that hosts it in place
// (object, client site, in-place site and object, frame, views, persistence, command targets),
// with their records and constants. The identifiers follow the scheme described in com.h.

#include "platform/com.h"
#include "platform/gdi.h"

// Interfaces that pass through these calls but that nothing on this platform implements or
// calls; they stay incomplete types.
class IBindCtx;
class IDataObject;
class IAdviseSink;
class IEnumOLEVERB;
class IEnumSTATDATA;
class IStream;
class IDropTarget;
struct LOGPALETTE;
struct DVTARGETDEVICE;
using LPSTREAM = IStream*;

// The one moniker call the layer's objects answer: the display name (for a download, its
// address), returned as task memory for the caller to free with CoTaskMemFree.
class IMoniker : public IUnknown {
public:
    STDMETHOD(GetDisplayName)(IBindCtx* bindContext, IMoniker* left, LPOLESTR* displayName) = 0;
};

// HACCEL gets its own pointer type through DECLARE_HANDLE, while HOLEMENU is plain HANDLE (void*),
// so any handle pointer converts to HOLEMENU without a cast but none converts to HACCEL.
DECLARE_HANDLE(HACCEL);
using HOLEMENU = HANDLE;

// Has the same two LONG fields as SIZE in types.h but is a distinct type, so one cannot be passed
// where the other is expected without copying the fields across.
struct SIZEL {
    LONG cx;
    LONG cy;
};
using LPSIZEL = SIZEL*;

// Has the fields of RECT but is a separate type; IViewObject::Draw and IViewObjectEx::GetRect take
// this form, while the in-place calls take RECT.
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECTL = RECTL*;
using LPCRECTL = const RECTL*;

struct POINTL {
    LONG x;
    LONG y;
};

// Floating-point counterpart of POINTL; IOleControlSite::TransformCoords converts between the two,
// with the container side always the POINTF.
struct POINTF {
    FLOAT x;
    FLOAT y;
};

// Only the 64-bit QuadPart member exists here, with no low and high halves;
// IPersistStreamInit::GetSizeMax writes into it.
struct ULARGE_INTEGER {
    ULONGLONG QuadPart;
};

using BORDERWIDTHS = RECT;
using LPBORDERWIDTHS = RECT*;
using LPCBORDERWIDTHS = const RECT*;

// Holds the group counts that IOleInPlaceFrame::InsertMenus reports for the shared menu, one slot
// per menu group, six in all.
struct OLEMENUGROUPWIDTHS {
    LONG width[6];
};
using LPOLEMENUGROUPWIDTHS = OLEMENUGROUPWIDTHS*;

// `cb` is whatever the container writes; callers do not rely on it equalling sizeof.
struct OLEINPLACEFRAMEINFO {
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    // The number of entries in haccel; IOleInPlaceSite::GetWindowContext fills this in together
    // with hwndFrame.
    UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

// IOleControl::GetControlInfo fills this record with the control's accelerator table and its entry
// count; cAccel is a USHORT, where OLEINPLACEFRAMEINFO uses a UINT for the same kind of count.
struct CONTROLINFO {
    ULONG cb;
    HACCEL hAccel;
    USHORT cAccel;
    DWORD dwFlags;
};

// Input record of IViewObjectEx::GetNaturalExtent, which writes its answer to its separate size
// argument rather than into sizelProposed.
struct DVEXTENTINFO {
    ULONG cb;
    DWORD dwExtentMode;
    SIZEL sizelProposed;
};

// ---- Constants --------------------------------------------------------------------------------

// Verbs of IOleObject::DoVerb.
constexpr LONG OLEIVERB_PRIMARY = 0;
// Every predefined verb except OLEIVERB_PRIMARY (0) is negative, from -1 down to -6. Positive
// numbers are left for verbs an object defines itself, and DoVerb can refuse an unknown one with
// OLEOBJ_E_INVALIDVERB.
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_OPEN = -2;
constexpr LONG OLEIVERB_HIDE = -3;
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;

// IOleObject::Close.
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
// These are plain choices for IOleObject::Close, not bits: exactly one of 0, 1 or 2 is passed.
constexpr DWORD OLECLOSE_NOSAVE = 1;
constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// Aspects of drawing and extents.
constexpr DWORD DVASPECT_CONTENT = 1;
// Each aspect is a power of two, so a mask such as the aspects argument of IViewObject::SetAdvise
// can combine them: DVASPECT_CONTENT | DVASPECT_ICON is 5.
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;

// IOleObject::GetMiscStatus.
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
// Each status is its own bit, and GetMiscStatus writes their OR. An object reporting
// OLEMISC_INSIDEOUT and OLEMISC_ACTIVATEWHENVISIBLE answers 0x180, so test with a mask such as
// (status & OLEMISC_NOUIACTIVATE) != 0 rather than by comparing.
constexpr DWORD OLEMISC_ONLYICONIC = 0x2;
constexpr DWORD OLEMISC_INSERTNOTREPLACE = 0x4;
constexpr DWORD OLEMISC_STATIC = 0x8;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_CANLINKBYOLE1 = 0x20;
constexpr DWORD OLEMISC_ISLINKOBJECT = 0x40;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200;
constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
constexpr DWORD OLEMISC_ALWAYSRUN = 0x800;
constexpr DWORD OLEMISC_ACTSLIKEBUTTON = 0x1000;
constexpr DWORD OLEMISC_ACTSLIKELABEL = 0x2000;
constexpr DWORD OLEMISC_NOUIACTIVATE = 0x4000;
constexpr DWORD OLEMISC_ALIGNABLE = 0x8000;
constexpr DWORD OLEMISC_SIMPLEFRAME = 0x10000;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;
constexpr DWORD OLEMISC_IMEMODE = 0x40000;

// IOleInPlaceSiteEx::OnInPlaceActivateEx.
constexpr DWORD ACTIVATE_WINDOWLESS = 1;

// IOleInPlaceSiteWindowless::GetDC.
constexpr DWORD OLEDC_NODRAW = 0x1;
// Bits for the flags argument of IOleInPlaceSiteWindowless::GetDC; they combine, e.g. 0x1 | 0x4 is
// 5.
constexpr DWORD OLEDC_PAINTBKGND = 0x2;
constexpr DWORD OLEDC_OFFSCREEN = 0x4;

// IViewObjectEx::QueryHitPoint.
constexpr DWORD HITRESULT_OUTSIDE = 0;
// Ordered results, not bits: QueryHitPoint and QueryHitRect write exactly one of these four values
// to hitResult.
constexpr DWORD HITRESULT_TRANSPARENT = 1;
constexpr DWORD HITRESULT_CLOSE = 2;
constexpr DWORD HITRESULT_HIT = 3;

// IOleContainer::EnumObjects.
constexpr DWORD OLECONTF_EMBEDDINGS = 0x1;
// Bits for IOleContainer::EnumObjects that combine, e.g. embeddings plus links is 0x3.
constexpr DWORD OLECONTF_LINKS = 0x2;
constexpr DWORD OLECONTF_OTHERS = 0x4;
constexpr DWORD OLECONTF_ONLYUSER = 0x8;
constexpr DWORD OLECONTF_ONLYIFRUNNING = 0x10;

// IOleControlSite::TransformCoords.
constexpr DWORD XFORMCOORDS_POSITION = 0x1;
// Two pairs of bits: POSITION or SIZE picks what TransformCoords converts, and a direction bit
// picks the way. So 0x1 | 0x4 = 0x5 takes the POINTL argument as a HIMETRIC position and yields
// the POINTF in container units.
constexpr DWORD XFORMCOORDS_SIZE = 0x2;
constexpr DWORD XFORMCOORDS_HIMETRICTOCONTAINER = 0x4;
constexpr DWORD XFORMCOORDS_CONTAINERTOHIMETRIC = 0x8;

// Failure codes of the OLE calls, built with MakeHresult from com.h. Within the OLE_E_ group the
// values run without gaps from 0x80040000 to 0x80040012; the object and in-place codes that end
// this block start at 0x80040180 and 0x800401A0.
constexpr HRESULT OLE_E_OLEVERB = MakeHresult(0x80040000);
constexpr HRESULT OLE_E_ADVF = MakeHresult(0x80040001);
constexpr HRESULT OLE_E_ENUM_NOMORE = MakeHresult(0x80040002);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHresult(0x80040003);
constexpr HRESULT OLE_E_NOCONNECTION = MakeHresult(0x80040004);
constexpr HRESULT OLE_E_NOTRUNNING = MakeHresult(0x80040005);
constexpr HRESULT OLE_E_NOCACHE = MakeHresult(0x80040006);
constexpr HRESULT OLE_E_BLANK = MakeHresult(0x80040007);
constexpr HRESULT OLE_E_CLASSDIFF = MakeHresult(0x80040008);
constexpr HRESULT OLE_E_CANT_GETMONIKER = MakeHresult(0x80040009);
constexpr HRESULT OLE_E_CANT_BINDTOSOURCE = MakeHresult(0x8004000A);
constexpr HRESULT OLE_E_STATIC = MakeHresult(0x8004000B);
constexpr HRESULT OLE_E_PROMPTSAVECANCELLED = MakeHresult(0x8004000C);
constexpr HRESULT OLE_E_INVALIDRECT = MakeHresult(0x8004000D);
constexpr HRESULT OLE_E_WRONGCOMPOBJ = MakeHresult(0x8004000E);
constexpr HRESULT OLE_E_INVALIDHWND = MakeHresult(0x8004000F);
constexpr HRESULT OLE_E_NOT_INPLACEACTIVE = MakeHresult(0x80040010);
constexpr HRESULT OLE_E_CANTCONVERT = MakeHresult(0x80040011);
constexpr HRESULT OLE_E_NOSTORAGE = MakeHresult(0x80040012);
constexpr HRESULT OLEOBJ_E_NOVERBS = MakeHresult(0x80040180);
constexpr HRESULT OLEOBJ_E_INVALIDVERB = MakeHresult(0x80040181);
constexpr HRESULT INPLACE_E_NOTUNDOABLE = MakeHresult(0x800401A0);
constexpr HRESULT INPLACE_E_NOTOOLSPACE = MakeHresult(0x800401A1);

// ---- Command targets --------------------------------------------------------------------------

inline constexpr IID IID_IOleCommandTarget{
    0xB722BCCB, 0x4E68, 0x101B, {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};

// The command-target failures run from 0x80040100 to 0x80040104. QueryStatus and Exec use
// OLECMDERR_E_UNKNOWNGROUP for a group they do not know, and OLECMDERR_E_NOTSUPPORTED for an
// unknown command in a known group.
constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = MakeHresult(0x80040100);
constexpr HRESULT OLECMDERR_E_DISABLED = MakeHresult(0x80040101);
constexpr HRESULT OLECMDERR_E_NOHELP = MakeHresult(0x80040102);
constexpr HRESULT OLECMDERR_E_CANCELED = MakeHresult(0x80040103);
constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = MakeHresult(0x80040104);

using OLECMDID = DWORD;
// Only these three command ids are defined here; Exec receives one as its commandId.
constexpr OLECMDID OLECMDID_REFRESH = 22;
constexpr OLECMDID OLECMDID_STOP = 23;
constexpr OLECMDID OLECMDID_SHOWSCRIPTERROR = 40;

using OLECMDEXECOPT = DWORD;
// These are plain choices for the options argument of Exec, 0 to 3, not bits.
constexpr OLECMDEXECOPT OLECMDEXECOPT_DODEFAULT = 0;
constexpr OLECMDEXECOPT OLECMDEXECOPT_PROMPTUSER = 1;
constexpr OLECMDEXECOPT OLECMDEXECOPT_DONTPROMPTUSER = 2;
constexpr OLECMDEXECOPT OLECMDEXECOPT_SHOWHELP = 3;

using OLECMDF = DWORD;
// Bits that QueryStatus ORs into each OLECMD::cmdf, e.g. 0x3 for a command that is supported and
// enabled.
constexpr OLECMDF OLECMDF_SUPPORTED = 0x1;
constexpr OLECMDF OLECMDF_ENABLED = 0x2;
constexpr OLECMDF OLECMDF_LATCHED = 0x4;
constexpr OLECMDF OLECMDF_NINCHED = 0x8;

struct OLECMD {
    // The caller sets cmdID and QueryStatus writes cmdf; the caller passes an array of count such
    // records.
    ULONG cmdID;
    DWORD cmdf;
};

// A record of variable length: rgwz is declared with one OLECHAR, but the caller allocates room
// for cwBuf characters and the target reports the text's length in cwActual.
struct OLECMDTEXT {
    DWORD cmdtextf;
    ULONG cwActual;
    ULONG cwBuf;
    OLECHAR rgwz[1];
};

class IOleCommandTarget : public IUnknown {
public:
    // Answers for all count commands in one call, writing the cmdf of each entry in commands.
    STDMETHOD(QueryStatus)(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) = 0;
    // in and out carry arguments and results as VARIANTs; options is one OLECMDEXECOPT value and
    // commandId an OLECMDID.
    STDMETHOD(Exec)
    (const GUID* group, DWORD commandId, DWORD options, VARIANT* in, VARIANT* out) = 0;
};
// Every PLATFORM_BIND_IID in this file follows both its class and the matching IID_ constant, as
// this one follows IID_IOleCommandTarget.
PLATFORM_BIND_IID(IOleCommandTarget);

// ---- Identifiers ------------------------------------------------------------------------------

inline constexpr IID IID_IOleObject{
    0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleInPlaceObject{
    0x00000113, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleWindow{
    0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleInPlaceUIWindow{
    0x00000115, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleInPlaceFrame{
    0x00000116, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleInPlaceActiveObject{
    0x00000117, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleClientSite{
    0x00000118, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleInPlaceSite{
    0x00000119, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IParseDisplayName{
    0x0000011A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IOleContainer{
    0x0000011B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IViewObject{
    0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IViewObject2{
    0x00000127, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersist{
    0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMoniker{
    0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStreamInit{
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
inline constexpr IID IID_IOleControl{
    0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IOleControlSite{
    0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IOleInPlaceSiteEx{
    0x9C2CAD80, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
inline constexpr IID IID_IOleInPlaceSiteWindowless{
    0x922EADA0, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
inline constexpr IID IID_IOleInPlaceObjectWindowless{
    0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
inline constexpr IID IID_IViewObjectEx{
    0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
inline constexpr IID IID_IObjectWithSite{
    0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};

// IMoniker's class comes at the top of the file, before this block defines IID_IMoniker, so its
// binding sits after the identifiers rather than next to the class.
PLATFORM_BIND_IID(IMoniker);

// ---- Windows, frames and in-place objects -----------------------------------------------------

class IOleWindow : public IUnknown {
public:
    // Base of every window-bearing interface below; GetWindow writes the HWND that the object or
    // site uses.
    STDMETHOD(GetWindow)(HWND* window) = 0;
    STDMETHOD(ContextSensitiveHelp)(BOOL enterMode) = 0;
};
PLATFORM_BIND_IID(IOleWindow);

// Declared ahead because IOleInPlaceUIWindow::SetActiveObject takes a pointer to it, while its own
// definition derives from IOleWindow and comes later.
class IOleInPlaceActiveObject;

class IOleInPlaceUIWindow : public IOleWindow {
public:
    STDMETHOD(GetBorder)(LPRECT border) = 0;
    // RequestBorderSpace only asks whether the widths could be granted and SetBorderSpace claims
    // them; GetBorder gives the rectangle the space is taken from.
    STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS widths) = 0;
    STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS widths) = 0;
    STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* activeObject, LPCOLESTR objectName) = 0;
};
PLATFORM_BIND_IID(IOleInPlaceUIWindow);

class IOleInPlaceFrame : public IOleInPlaceUIWindow {
public:
    STDMETHOD(InsertMenus)(HMENU shared, LPOLEMENUGROUPWIDTHS widths) = 0;
    STDMETHOD(SetMenu)(HMENU shared, HOLEMENU oleMenu, HWND activeObject) = 0;
    STDMETHOD(RemoveMenus)(HMENU shared) = 0;
    STDMETHOD(SetStatusText)(LPCOLESTR text) = 0;
    STDMETHOD(EnableModeless)(BOOL enable) = 0;
    // Three interfaces here declare TranslateAccelerator with different parameters: a WORD id
    // here, none extra in IOleInPlaceActiveObject, and DWORD modifiers in IOleControlSite. A class
    // implementing several of them gets overloads, each overriding its own interface's slot.
    STDMETHOD(TranslateAccelerator)(LPMSG message, WORD id) = 0;
};
PLATFORM_BIND_IID(IOleInPlaceFrame);

class IOleInPlaceActiveObject : public IOleWindow {
public:
    // S_OK: the object used the message; S_FALSE: the container handles it.
    STDMETHOD(TranslateAccelerator)(LPMSG message) = 0;
    STDMETHOD(OnFrameWindowActivate)(BOOL activate) = 0;
    STDMETHOD(OnDocWindowActivate)(BOOL activate) = 0;
    // border is the new outer rectangle; frameWindow tells whether window is the frame rather than
    // a document window.
    STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
    STDMETHOD(EnableModeless)(BOOL enable) = 0;
};
PLATFORM_BIND_IID(IOleInPlaceActiveObject);

class IOleInPlaceObject : public IOleWindow {
public:
    // UIDeactivate removes only the active user interface and leaves the object in place, whereas
    // InPlaceDeactivate ends in-place activation.
    STDMETHOD(InPlaceDeactivate)() = 0;
    STDMETHOD(UIDeactivate)() = 0;
    // Rectangles are in the client coordinates of the window the site gave the object.
    STDMETHOD(SetObjectRects)(LPCRECT position, LPCRECT clip) = 0;
    STDMETHOD(ReactivateAndUndo)() = 0;
};
PLATFORM_BIND_IID(IOleInPlaceObject);

class IOleInPlaceObjectWindowless : public IOleInPlaceObject {
public:
    // The container forwards a window message to a windowless object here, and *result receives
    // the handled value; a message the object leaves to default handling goes to
    // IOleInPlaceSiteWindowless::OnDefWindowMessage.
    STDMETHOD(OnWindowMessage)(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    // IDropTarget is an incomplete type here, so the pointer can be passed on but not used without
    // a full declaration.
    STDMETHOD(GetDropTarget)(IDropTarget** dropTarget) = 0;
};
PLATFORM_BIND_IID(IOleInPlaceObjectWindowless);

class IOleInPlaceSite : public IOleWindow {
public:
    // Through one activation the site is asked in this order: CanInPlaceActivate,
    // OnInPlaceActivate, GetWindowContext, OnUIActivate; on the way out it gets OnUIDeactivate,
    // then OnInPlaceDeactivate.
    STDMETHOD(CanInPlaceActivate)() = 0;
    STDMETHOD(OnInPlaceActivate)() = 0;
    STDMETHOD(OnUIActivate)() = 0;
    // The site writes both interface pointers, the position and clip rectangles and the frame
    // record in one call; the caller releases the two interfaces it receives.
    STDMETHOD(GetWindowContext)
    (IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position, LPRECT clip,
     LPOLEINPLACEFRAMEINFO frameInfo) = 0;
    STDMETHOD(Scroll)(SIZE extent) = 0;
    STDMETHOD(OnUIDeactivate)(BOOL undoable) = 0;
    STDMETHOD(OnInPlaceDeactivate)() = 0;
    STDMETHOD(DiscardUndoState)() = 0;
    STDMETHOD(DeactivateAndUndo)() = 0;
    // The object calls this when it wants a new position; the container answers through
    // IOleInPlaceObject::SetObjectRects.
    STDMETHOD(OnPosRectChange)(LPCRECT position) = 0;
};
PLATFORM_BIND_IID(IOleInPlaceSite);

class IOleInPlaceSiteEx : public IOleInPlaceSite {
public:
    // flags takes ACTIVATE_WINDOWLESS when the object activates without its own window, and the
    // site writes to noRedraw whether the object may skip redrawing.
    STDMETHOD(OnInPlaceActivateEx)(BOOL* noRedraw, DWORD flags) = 0;
    STDMETHOD(OnInPlaceDeactivateEx)(BOOL noRedraw) = 0;
    STDMETHOD(RequestUIActivate)() = 0;
};
PLATFORM_BIND_IID(IOleInPlaceSiteEx);

class IOleInPlaceSiteWindowless : public IOleInPlaceSiteEx {
public:
    STDMETHOD(CanWindowlessActivate)() = 0;
    // GetCapture and GetFocus have no out parameter, so the answer is the returned HRESULT itself.
    STDMETHOD(GetCapture)() = 0;
    STDMETHOD(SetCapture)(BOOL capture) = 0;
    STDMETHOD(GetFocus)() = 0;
    STDMETHOD(SetFocus)(BOOL focus) = 0;
    // flags combines OLEDC_ bits, and every DC handed out here goes back through ReleaseDC.
    STDMETHOD(GetDC)(LPCRECT rect, DWORD flags, HDC* dc) = 0;
    STDMETHOD(ReleaseDC)(HDC dc) = 0;
    STDMETHOD(InvalidateRect)(LPCRECT rect, BOOL erase) = 0;
    STDMETHOD(InvalidateRgn)(HRGN region, BOOL erase) = 0;
    STDMETHOD(ScrollRect)(INT dx, INT dy, LPCRECT scroll, LPCRECT clip) = 0;
    STDMETHOD(AdjustRect)(LPRECT rect) = 0;
    STDMETHOD(OnDefWindowMessage)(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
};
PLATFORM_BIND_IID(IOleInPlaceSiteWindowless);

// ---- Containers, client sites, objects --------------------------------------------------------

class IParseDisplayName : public IUnknown {
public:
    // eaten receives how many characters of displayName were used to produce the moniker.
    STDMETHOD(ParseDisplayName)
    (IBindCtx* bindContext, LPOLESTR displayName, ULONG* eaten, IMoniker** moniker) = 0;
};
PLATFORM_BIND_IID(IParseDisplayName);

class IOleContainer : public IParseDisplayName {
public:
    // flags combines OLECONTF_ bits, and objects receives an enumerator of the matching objects.
    STDMETHOD(EnumObjects)(DWORD flags, IEnumUnknown** objects) = 0;
    // Calls pair up: TRUE keeps the container running and FALSE releases that hold.
    STDMETHOD(LockContainer)(BOOL lock) = 0;
};
PLATFORM_BIND_IID(IOleContainer);

class IOleClientSite : public IUnknown {
public:
    STDMETHOD(SaveObject)() = 0;
    // Takes the same parameters as IOleObject::GetMoniker; the site answers for the object it
    // hosts.
    STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) = 0;
    STDMETHOD(GetContainer)(IOleContainer** container) = 0;
    STDMETHOD(ShowObject)() = 0;
    STDMETHOD(OnShowWindow)(BOOL show) = 0;
    STDMETHOD(RequestNewObjectLayout)() = 0;
};
PLATFORM_BIND_IID(IOleClientSite);

class IOleObject : public IUnknown {
public:
    // When GetMiscStatus reports OLEMISC_SETCLIENTSITEFIRST, the container calls this before
    // loading or initializing the object.
    STDMETHOD(SetClientSite)(IOleClientSite* site) = 0;
    STDMETHOD(GetClientSite)(IOleClientSite** site) = 0;
    STDMETHOD(SetHostNames)(LPCOLESTR containerApp, LPCOLESTR containerObject) = 0;
    // saveOption is one of the three OLECLOSE_ values.
    STDMETHOD(Close)(DWORD saveOption) = 0;
    STDMETHOD(SetMoniker)(DWORD which, IMoniker* moniker) = 0;
    STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) = 0;
    STDMETHOD(InitFromData)(IDataObject* data, BOOL creation, DWORD reserved) = 0;
    STDMETHOD(GetClipboardData)(DWORD reserved, IDataObject** data) = 0;
    // verb is an OLEIVERB_ value or one of the object's own verbs; activeSite, parent and position
    // give the site, window and rectangle to activate in.
    STDMETHOD(DoVerb)
    (LONG verb, LPMSG message, IOleClientSite* activeSite, LONG index, HWND parent,
     LPCRECT position) = 0;
    STDMETHOD(EnumVerbs)(IEnumOLEVERB** verbs) = 0;
    STDMETHOD(Update)() = 0;
    STDMETHOD(IsUpToDate)() = 0;
    STDMETHOD(GetUserClassID)(CLSID* clsid) = 0;
    STDMETHOD(GetUserType)(DWORD form, LPOLESTR* userType) = 0;
    // Extents are in HIMETRIC (0.01 mm).
    STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) = 0;
    STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) = 0;
    STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) = 0;
    STDMETHOD(Unadvise)(DWORD connection) = 0;
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** advises) = 0;
    // status receives an OR of OLEMISC_ bits for the aspect asked about.
    STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) = 0;
    STDMETHOD(SetColorScheme)(LOGPALETTE* palette) = 0;
};
PLATFORM_BIND_IID(IOleObject);

class IOleControl : public IUnknown {
public:
    STDMETHOD(GetControlInfo)(CONTROLINFO* info) = 0;
    STDMETHOD(OnMnemonic)(MSG* message) = 0;
    // id is the DISPID of the ambient property that changed.
    STDMETHOD(OnAmbientPropertyChange)(DISPID id) = 0;
    // Calls nest: each TRUE is matched by a FALSE, and events stay held until the last FALSE.
    STDMETHOD(FreezeEvents)(BOOL freeze) = 0;
};
PLATFORM_BIND_IID(IOleControl);

class IOleControlSite : public IUnknown {
public:
    STDMETHOD(OnControlInfoChanged)() = 0;
    STDMETHOD(LockInPlaceActive)(BOOL lock) = 0;
    STDMETHOD(GetExtendedControl)(IDispatch** control) = 0;
    // flags combines XFORMCOORDS_ bits, and the direction bit decides which of himetric and
    // container is read and which is written.
    STDMETHOD(TransformCoords)(POINTL* himetric, POINTF* container, DWORD flags) = 0;
    STDMETHOD(TranslateAccelerator)(MSG* message, DWORD modifiers) = 0;
    STDMETHOD(OnFocus)(BOOL gotFocus) = 0;
    STDMETHOD(ShowPropertyFrame)() = 0;
};
PLATFORM_BIND_IID(IOleControlSite);

class IObjectWithSite : public IUnknown {
public:
    STDMETHOD(SetSite)(IUnknown* site) = 0;
    // Works like QueryInterface on the stored site: iid picks the interface written to *site.
    STDMETHOD(GetSite)(REFIID iid, void** site) = 0;
};
PLATFORM_BIND_IID(IObjectWithSite);

// ---- Views and persistence --------------------------------------------------------------------

class IViewObject : public IUnknown {
public:
    // bounds is the rectangle to draw into on dc. keepGoing, when given, is called with argument
    // during long drawing, and a FALSE result stops the drawing early.
    STDMETHOD(Draw)
    (DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDevice, HDC dc,
     LPCRECTL bounds, LPCRECTL metafileBounds,
     BOOL(STDMETHODCALLTYPE* keepGoing)(ULONG_PTR argument), ULONG_PTR argument) = 0;
    STDMETHOD(GetColorSet)
    (DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDevice,
     LOGPALETTE** colors) = 0;
    // Freeze writes a key into *freeze, which Unfreeze takes back later.
    STDMETHOD(Freeze)(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
    STDMETHOD(Unfreeze)(DWORD freeze) = 0;
    // aspects is a mask of DVASPECT_ bits; GetAdvise returns what was set here.
    STDMETHOD(SetAdvise)(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
    STDMETHOD(GetAdvise)(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;
};
PLATFORM_BIND_IID(IViewObject);

class IViewObject2 : public IViewObject {
public:
    // This view extent is a separate call from IOleObject::GetExtent, with its own index and
    // target device.
    STDMETHOD(GetExtent)(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) = 0;
};
PLATFORM_BIND_IID(IViewObject2);

class IViewObjectEx : public IViewObject2 {
public:
    STDMETHOD(GetRect)(DWORD aspect, LPRECTL rect) = 0;
    STDMETHOD(GetViewStatus)(DWORD* status) = 0;
    // hitResult receives one HITRESULT_ value; closeHint bounds how near a point must be for
    // HITRESULT_CLOSE.
    STDMETHOD(QueryHitPoint)
    (DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint, DWORD* hitResult) = 0;
    STDMETHOD(QueryHitRect)
    (DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint, DWORD* hitResult) = 0;
    // extentInfo carries the proposed size in, and size carries the result out.
    STDMETHOD(GetNaturalExtent)
    (DWORD aspect, LONG index, DVTARGETDEVICE* target, HDC targetDevice, DVEXTENTINFO* extentInfo,
     LPSIZEL size) = 0;
};
PLATFORM_BIND_IID(IViewObjectEx);

class IPersist : public IUnknown {
public:
    STDMETHOD(GetClassID)(CLSID* clsid) = 0;
};
PLATFORM_BIND_IID(IPersist);

class IPersistStreamInit : public IPersist {
public:
    // Answers with S_OK or S_FALSE rather than through an out parameter.
    STDMETHOD(IsDirty)() = 0;
    // Load or InitNew is called once before the object is used, never both.
    STDMETHOD(Load)(LPSTREAM stream) = 0;
    // clearDirty says whether a successful save resets the state that IsDirty reports.
    STDMETHOD(Save)(LPSTREAM stream, BOOL clearDirty) = 0;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) = 0;
    STDMETHOD(InitNew)() = 0;
};
PLATFORM_BIND_IID(IPersistStreamInit);
