#include "db/ConnectedBase.h"

#include "db/engine/Engine.h"
#include "db/engine/EngineSession.h"

ConnectedBase::ConnectedBase(Session &session, const Settings &settings)
    : m_programFolder(settings.programFolder), m_writesAllowed(settings.writesAllowed),
      m_database(session), m_table(session), m_query(session),
      m_setup(session, settings.programFolder)
{
    Engine::setStoreCreation(m_writesAllowed);
    if (m_writesAllowed)
        PrepareEngineSession(session, m_programFolder);
    m_database.setLoginHandler(settings.login);
    m_setup.setWritesAllowed(m_writesAllowed);
    const auto status = [&settings](const QString &text) {
        if (settings.status)
            settings.status(text);
    };
    m_result = ConnectBase(m_setup, m_database, m_table, m_query, settings.baseFolder, status);
}

ConnectedBase::~ConnectedBase()
{
    // A destructor that runs while an error unwinds must not raise another:
    // the base is let go as far as it can be.
    try {
        if (m_writesAllowed) {
            DisconnectBase(m_database, m_table, m_query, m_programFolder);
            return;
        }
        m_table.Close();
        m_query.Close();
        m_database.setConnected(false);
    } catch (...) {
    }
}
