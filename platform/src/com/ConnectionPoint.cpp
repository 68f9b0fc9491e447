// Sinks of one event interface and the calls that raise its events.

#include "platform/comevents.h"

#include <new>

ComPtr<ConnectionPoint> ConnectionPoint::Create(IConnectionPointContainer* container, REFIID iid) {
    ComPtr<ConnectionPoint> point;
    point.Attach(new (std::nothrow) ConnectionPoint(container, iid));
    return point;
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID requested, void** object) {
    if (!object)
        return E_POINTER;
    if (requested == IID_IUnknown || requested == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() {
    return ++references;
}

STDMETHODIMP_(ULONG) ConnectionPoint::Release() {
    ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* result) {
    if (!result)
        return E_POINTER;
    *result = iid;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** result) {
    if (!result)
        return E_POINTER;
    *result = container;
    if (!container)
        return E_UNEXPECTED;
    container->AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie)
        *cookie = 0;
    if (!sink || !cookie)
        return E_POINTER;
    // Event interfaces are dispatch-only: a sink that answers the event interface answers it
    // with an IDispatch; one that knows only IDispatch gets the events just the same.
    ComPtr<IDispatch> dispatch;
    if (FAILED(sink->QueryInterface(iid, dispatch.OutVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, dispatch.OutVoid())))
        return CONNECT_E_CANNOTCONNECT;
    if (nextCookie == 0)
        return CONNECT_E_ADVISELIMIT;
    *cookie = nextCookie++;
    sinks.push_back({*cookie, std::move(dispatch)});
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->cookie == cookie) {
            // Release after the entry is gone: the sink's destructor may call back in.
            ComPtr<IDispatch> released = std::move(it->dispatch);
            sinks.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections)
        return E_POINTER;
    *connections = nullptr;
    return E_NOTIMPL;
}

void ConnectionPoint::Disconnect() {
    container = nullptr;
    std::vector<Sink> released = std::move(sinks);
    sinks.clear();
}

void ConnectionPoint::Invoke(DISPID id, VARIANTARG* argumentsLastFirst, UINT count) {
    // A copy, so that sinks unadvising (or advising) from their handler do not disturb the walk.
    std::vector<ComPtr<IDispatch>> targets;
    targets.reserve(sinks.size());
    for (const Sink& sink : sinks)
        targets.push_back(sink.dispatch);
    ComPtr<ConnectionPoint> keepAlive(this);
    for (const ComPtr<IDispatch>& target : targets) {
        DISPPARAMS params{argumentsLastFirst, nullptr, count, 0};
        target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                       nullptr, nullptr);
    }
}
