#pragma once

// Body of a worker thread.
class IExecutable {
public:
    virtual ~IExecutable() = default;
    virtual void Run() = 0;   // executed on the worker thread; returns when done
    virtual void Stop() = 0;  // asks a running body to end soon; called from another thread; never blocks
};
