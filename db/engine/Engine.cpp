/*
 * Works out where the configuration store lies and holds the engine's running state, shared by the
 * whole process. Start resolves the path once and ConfigFile hands out that result until Stop, so
 * later changes to the environment count only at the next start. setStoreCreation affects only a
 * Start that comes after it, and its setting outlasts Stop.
 */
#include "db/engine/Engine.h"

#include "db/DatabaseError.h"
#include "db/engine/ConfigStore.h"

#include <QtGlobal>

namespace {

struct EngineState {
    bool running = false;
    bool storeCreation = true;
    QByteArray configFile;
};

EngineState &state()
{
    static EngineState engine;
    return engine;
}

} // namespace

QByteArray EngineConfigPath()
{
    // Taken as given, even when relative, unlike the two folders below.
    const QByteArray explicitPath = qgetenv("OSTRIVANEL_ENGINE_CFG");
    if (!explicitPath.isEmpty())
        return explicitPath;
    const QByteArray suffix = QByteArrayLiteral("/ostrivanel-purge/engine.cfg");
    // Only an absolute XDG folder counts, as the XDG rules say.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    if (configHome.startsWith('/'))
        return configHome + suffix;
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home + QByteArrayLiteral("/.config") + suffix;
    return {};
}

bool Engine::IsRunning()
{
    return state().running;
}

void Engine::Start()
{
    EngineState &engine = state();
    if (engine.running)
        return;
    const QByteArray path = EngineConfigPath();
    if (path.isEmpty())
        throw EDatabaseError(QStringLiteral(
            "Emplacement de la configuration du moteur inconnu : ni OSTRIVANEL_ENGINE_CFG, ni "
            "XDG_CONFIG_HOME, ni HOME ne sont définis"));
    // Creation may raise, so the state is set only afterwards and a failed start leaves the engine
    // stopped.
    if (engine.storeCreation)
        ConfigStore::CreateIfMissing(path);
    engine.configFile = path;
    engine.running = true;
}

void Engine::Stop()
{
    EngineState &engine = state();
    engine.running = false;
    engine.configFile.clear();
}

void Engine::setStoreCreation(bool allowed)
{
    state().storeCreation = allowed;
}

std::optional<QByteArray> Engine::ConfigFile()
{
    const EngineState &engine = state();
    if (!engine.running)
        return std::nullopt;
    return engine.configFile;
}
