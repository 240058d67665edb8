#pragma once
// Listener interfaces through which workers report to their pages. Each is
// called on the thread that drives the engine; implementers hand the call to
// the user-interface thread and never touch controls from the calling thread.
// The connection and ARP listeners live beside their tables, whose record
// types they carry.
#include <cstddef>
#include <string>

#include "platform/IpAddress.h"
#include "core/QuillException.h"

class IResolveListener {
public:
    virtual ~IResolveListener() = default;
    virtual void OnResolved(const CIpAddress& address) = 0;
};

class IRouteListener {
public:
    virtual ~IRouteListener() = default;
    virtual void OnRouteTableChanged() = 0;
    virtual void OnRouteError(const CQuillException& error) = 0;
};

class IWhoisListener {
public:
    virtual ~IWhoisListener() = default;
    virtual void OnWhoisError(const CQuillException& error) = 0;
    virtual void OnWhoisData(const char* bytes, size_t length) = 0;
    virtual void OnWhoisComplete() = 0;
};

class IVersionListener {
public:
    virtual ~IVersionListener() = default;
    virtual void OnVersionAnswer(const std::string& answer) = 0;  // 8-bit text as received
};
