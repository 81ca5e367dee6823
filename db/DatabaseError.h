#pragma once

#include "common/Exception.h"

// An error of the database layer, carrying the engine's or driver's own message.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};
