#pragma once

#include <QByteArray>
#include <QString>

// Tuning of the engine's configuration. A parameter reference reads
// "<node path>;<option name>", for instance "\SYSTEM\INIT\;LOCAL SHARE".
// Each primitive opens the store, reads the node, may change it, and closes
// it again; it starts the engine for the call when it is not running and
// stops it afterwards.

// Sets value to the option's current value. Raises EDatabaseError when the
// reference has no ";" or the node has no option of that exact name (letter
// case significant); value is then left as it was.
void GetEngineParam(const QString &reference, QString &value);

// Replaces the option's value (every option of that name in the node) and
// saves the store. Raises the same errors as GetEngineParam, and
// EDatabaseError when the value cannot be stored.
void SetEngineParam(const QString &reference, const QString &value);

// Acts on the key "InitBDESettings" of section "Troubles" of the marker file
// "VORTANIX.VER" in folder (which ends with the separator): -1 (absent, empty
// or not a number) writes it as 0; 1 applies the four corrections (local
// sharing on, at least 200 file handles, language driver "intl" for the engine
// and for the Paradox driver); anything else does nothing. Every error goes to
// the caller; corrections saved before it stay saved.
void ApplyEngineSettings(const QByteArray &folder);
