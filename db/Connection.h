#pragma once

// An open connection to one database, made by a driver.
class Connection {
public:
    virtual ~Connection() = default;
};
