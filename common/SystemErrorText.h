#pragma once

#include <QString>

// Why a file operation failed, in the words of the user interface: French for
// the reasons an administrator meets, the system's own text otherwise.
QString SystemErrorText(int error);
