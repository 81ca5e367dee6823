#pragma once

#include "common/Exception.h"

// An error of the database layer, carrying the engine's or driver's own message.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    // True when the same request may well succeed if made again shortly: the
    // server chose it as a deadlock's victim, or its wait for a lock ran out.
    virtual bool transient() const { return false; }
    // True when the server gave no answer within the time allowed.
    virtual bool timedOut() const { return false; }
};
