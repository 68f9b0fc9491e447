#pragma once
// A ready-made connection point for objects that raise events through a dispatch interface
// (the web browser control's DWebBrowserEvents2 is one): it keeps the advised sinks with their
// cookies and calls them all.
//
// The owning object creates one per event interface, answers FindConnectionPoint with it, and
// calls Disconnect when it goes away, so that a connection point still held by someone no
// longer reaches the dead owner (GetConnectionPointContainer then answers E_UNEXPECTED).

#include "platform/com.h"

#include <vector>

class ConnectionPoint final : public IConnectionPoint {
public:
    // `container` is not referenced: it owns the connection point, not the other way round.
    static ComPtr<ConnectionPoint> Create(IConnectionPointContainer* container, REFIID iid);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // The sink must answer the event interface or IID_IDispatch, else CONNECT_E_CANNOTCONNECT.
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    // An unknown cookie gives CONNECT_E_NOCONNECTION.
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override; // E_NOTIMPL

    // Forgets the container and releases every sink.
    void Disconnect();

    // Calls Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD) on every sink with the
    // given arguments, last argument first, as DISPPARAMS wants them; by-reference arguments
    // carry each sink's answer on to the next. Sinks may advise or unadvise during the call:
    // that takes effect from the next event, and every sink called is kept alive meanwhile.
    void Invoke(DISPID id, VARIANTARG* argumentsLastFirst, UINT count);

    size_t SinkCount() const { return sinks.size(); }

private:
    ConnectionPoint(IConnectionPointContainer* container, REFIID iid)
        : container(container), iid(iid) {}
    ~ConnectionPoint() = default;

    struct Sink {
        DWORD cookie;
        ComPtr<IDispatch> dispatch;
    };

    IConnectionPointContainer* container;
    IID iid;
    std::vector<Sink> sinks;
    DWORD nextCookie = 1;
    ULONG references = 1;
};
