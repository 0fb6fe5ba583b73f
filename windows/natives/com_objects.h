// COM objects of the natives: made in-process and asked for further interfaces straight into holders,
// so every interface is released on every path.
#pragma once

#include <objbase.h>

#include "owned_handles.h"

// Shown each object that createInProcess made, before the native uses it: a test keeps a reference
// of its own and finds, once the native returned, that its reference is the last one.
using CreatedObjectObserver = void (*)(IUnknown* object);
inline CreatedObjectObserver createdObjectObserver = nullptr;
inline void setCreatedObjectObserverForTesting(CreatedObjectObserver observer) { createdObjectObserver = observer; }

// Creates an object of `clsid` in this process, asking for `Interface`; the holder holds none on failure.
template <typename Interface>
HRESULT createInProcess(REFCLSID clsid, DWORD context, OwnedCom<Interface>& object) {
    Interface* made = nullptr;
    const HRESULT result = CoCreateInstance(clsid, nullptr, context, __uuidof(Interface), reinterpret_cast<void**>(&made));
    object.reset(SUCCEEDED(result) ? made : nullptr);
    if (object && createdObjectObserver) createdObjectObserver(object.get());
    return result;
}

// Asks `object` for `Interface`; the holder holds none on failure.
template <typename Interface>
HRESULT queryInterface(IUnknown* object, OwnedCom<Interface>& found) {
    Interface* answer = nullptr;
    const HRESULT result = object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&answer));
    found.reset(SUCCEEDED(result) ? answer : nullptr);
    return result;
}
