#pragma once

#include <QByteArray>
#include <optional>

// The database engine as a whole. It runs while the session is active or while
// a configuration primitive has started it; its global configuration names
// the configuration store.
class Engine {
public:
    static bool IsRunning();

    // Reads the global configuration and creates the store with its stock
    // defaults when it is missing. Does nothing while running. Raises
    // EDatabaseError when the store has no place or cannot be created; the
    // engine then stays stopped.
    static void Start();
    // Does nothing while stopped.
    static void Stop();

    // While false, starting never creates the store: a missing store reads
    // as its stock defaults and stays missing. For runs that write nothing.
    static void setStoreCreation(bool allowed);

    // The store that the global configuration named at start; nothing while
    // the engine is stopped.
    static std::optional<QByteArray> ConfigFile();
};

// The store's path from the global configuration: $OSTRIVANEL_ENGINE_CFG, else
// $XDG_CONFIG_HOME/ostrivanel-purge/engine.cfg, else the same below ~/.config.
// Empty when none of these can be formed.
QByteArray EngineConfigPath();
