#pragma once

#include "db/DatabaseError.h"

#include <QThread>
#include <functional>
#include <iterator>

// Waits before asking again after a failure that asking again may cure.
inline constexpr unsigned long DatabaseRetryDelaysMilliseconds[] = {50, 200, 500};

// request's result. A transient database error (a deadlock's victim, a lock
// wait run out), or a lost link that reconnect opens again (it returns false
// when it did not), makes request run again after a short wait, a few times,
// before the error is raised. A server that did not answer in time is not
// asked again: the user would wait as long again, for the same silence.
template <typename Request>
auto RetryDatabaseRequest(const Request &request, const std::function<bool()> &reconnect)
    -> decltype(request())
{
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            return request();
        } catch (const EDatabaseError &error) {
            if (attempt >= std::size(DatabaseRetryDelaysMilliseconds) || error.timedOut())
                throw;
            if (!error.transient()) {
                bool reconnected = false;
                try {
                    reconnected = reconnect && reconnect();
                } catch (const EDatabaseError &) {
                    // What failed first is the error to tell.
                }
                if (!reconnected)
                    throw;
            }
        }
        QThread::msleep(DatabaseRetryDelaysMilliseconds[attempt]);
    }
}
