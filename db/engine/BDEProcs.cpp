/*
 * Reads and changes single options in the engine's configuration store, and applies fixed
 * corrections when a marker file asks for them. GetEngineParam and SetEngineParam differ only in
 * the action they hand to withEngineOption, which does the starting, loading, saving and stopping
 * around it. ApplyEngineSettings is built on both, so each of its checks loads the store afresh
 * and each correction is saved on its own.
 */
#include "db/engine/BDEProcs.h"

#include "common/IntegerText.h"
#include "db/DatabaseError.h"
#include "db/IniFile.h"
#include "db/engine/ConfigStore.h"
#include "db/engine/Engine.h"

#include <exception>
#include <functional>
#include <optional>

namespace {

const QString LocalShare = QStringLiteral("\\SYSTEM\\INIT\\;LOCAL SHARE");
const QString MaxFileHandles = QStringLiteral("\\SYSTEM\\INIT\\;MAXFILEHANDLES");
const QString SystemLangDriver = QStringLiteral("\\SYSTEM\\INIT\\;LANGDRIVER");
const QString ParadoxLangDriver = QStringLiteral("\\DRIVERS\\PARADOX\\INIT\\;LANGDRIVER");

// Called for each field of the option's name, with the node's fields and the
// field's index; it may change the fields and the store.
using FieldAction =
    std::function<void(ConfigStore &store, const QString &node, QList<ConfigField> &, qsizetype)>;

// Opens the store, finds every field of the reference's option in its node and
// hands each to the action; closes the store (saving a change) and stops the
// engine when this call started it, whatever happens.
void withEngineOption(const QString &reference, const FieldAction &action)
{
    const qsizetype semicolon = reference.indexOf(u';');
    if (semicolon < 0)
        throw EDatabaseError(QStringLiteral("Invalid parameter passed to function.  There must be "
                                            "a semi-colon delimited sting passed"));
    const QString node = reference.left(semicolon);
    const QString option = reference.mid(semicolon + 1);

    bool engineStartedHere = false;
    std::optional<ConfigStore> store;
    std::exception_ptr pending;
    try {
        if (!Engine::IsRunning()) {
            // Set before Start, so that Stop is also called when Start throws halfway.
            engineStartedHere = true;
            Engine::Start();
        }
        store.emplace(ConfigStore::Load(Engine::ConfigFile().value_or(QByteArray())));
        QList<ConfigField> fields = store->ReadNode(node);
        bool found = false;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].name == option) {
                // The search goes on after a match: with two fields of the same name, a read ends
                // with the value of the last and a write changes both.
                action(*store, node, fields, i);
                found = true;
            }
        }
        if (!found)
            throw EDatabaseError(reference +
                                 QStringLiteral(" entry was not found in configuration file"));
    } catch (...) {
        // Held back until the store is saved and the engine stopped; rethrown at the end.
        pending = std::current_exception();
    }

    try {
        if (store && store->IsModified())
            store->Save();
    } catch (...) {
        // The first error is the one reported; a failed save does not replace it.
        if (!pending)
            pending = std::current_exception();
    }
    if (engineStartedHere)
        Engine::Stop();
    if (pending)
        std::rethrow_exception(pending);
}

// Upper-cases the letters a to z only.
QString upperAscii(QString text)
{
    for (QChar &c : text) {
        // Letters outside a to z stay as they are, which QString::toUpper would not ensure.
        // "False" becomes "FALSE".
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

QString engineParam(const QString &reference)
{
    QString value;
    GetEngineParam(reference, value);
    return value;
}

} // namespace

void GetEngineParam(const QString &reference, QString &value)
{
    // The action writes to a local, so value changes only once the whole call, stopping the engine
    // included, has succeeded.
    QString current;
    withEngineOption(reference,
                     [&current](ConfigStore &, const QString &, QList<ConfigField> &fields,
                                qsizetype index) { current = fields[index].value; });
    value = current;
}

void SetEngineParam(const QString &reference, const QString &value)
{
    withEngineOption(reference, [&value](ConfigStore &store, const QString &node,
                                         QList<ConfigField> &fields, qsizetype index) {
        fields[index].value = value;
        // The node's whole field list is passed, so a second field of that name is stored along
        // with the first change.
        store.ModifyNode(node, fields);
    });
}

void ApplyEngineSettings(const QByteArray &folder)
{
    IniFile markerFile(folder + QByteArrayLiteral("VORTANIX.VER"));
    const QString section = QStringLiteral("Troubles");
    const QString key = QStringLiteral("InitBDESettings");
    const int request = markerFile.ReadInteger(section, key, -1);
    if (request == -1) {
        // The key now exists with 0, so the next call does nothing until it is set to 1.
        markerFile.WriteInteger(section, key, 0);
        return;
    }
    if (request != 1)
        return;

    // The marker keeps its 1, so these checks run again at each call; comparing first avoids
    // saving a value that is already right. Here only "FALSE" in any letter case is replaced,
    // other texts stay.
    if (upperAscii(engineParam(LocalShare)) == QLatin1String("FALSE"))
        SetEngineParam(LocalShare, QStringLiteral("TRUE"));
    // 48 is raised to 200 and 300 is kept. A text that is not a number raises an error, and the
    // language drivers below are then not reached.
    if (StrToInt(engineParam(MaxFileHandles)) < 200)
        SetEngineParam(MaxFileHandles, QStringLiteral("200"));
    if (engineParam(SystemLangDriver) != QLatin1String("intl"))
        SetEngineParam(SystemLangDriver, QStringLiteral("intl"));
    if (engineParam(ParadoxLangDriver) != QLatin1String("intl"))
        SetEngineParam(ParadoxLangDriver, QStringLiteral("intl"));
}
