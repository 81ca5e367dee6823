/*
 * Turns a caught error into the French text shown to the user. An Exception gives its own message
 * unchanged; anything else is sorted by unexpectedCause, and CurrentErrorText wraps that cause in
 * a sentence. CurrentErrorText and HandlingOwnError find the error by throwing it again, so they
 * need one being handled: without it, the bare throw ends the program through std::terminate.
 */
#include "common/Exception.h"

#include "common/FrenchText.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

// m_utf8 is built from m_message, not from the moved parameter, and relies on m_message being
// declared first.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

namespace {

// What an error that is none of ours means. The library's own text is kept
// only where it names no C++ type or function ("std::bad_alloc",
// "vector::_M_range_check"), which would tell the user nothing.
QString unexpectedCause(const std::exception *error)
{
    if (!error)
        return QStringLiteral("erreur de nature inconnue");
    if (dynamic_cast<const std::bad_alloc *>(error))
        return QStringLiteral("mémoire insuffisante");
    if (dynamic_cast<const std::length_error *>(error))
        return QStringLiteral("données trop volumineuses");
    QString cause = QStringLiteral("erreur interne du programme");
    // No return here: the number may still be followed by the library's text below.
    if (const auto *system = dynamic_cast<const std::system_error *>(error))
        cause = QStringLiteral("erreur du système n° %1").arg(system->code().value());
    const QString detail = QString::fromUtf8(error->what()).trimmed();
    if (!detail.isEmpty() && !detail.contains(QLatin1String("::")) &&
        !detail.startsWith(QLatin1String("bad_")))
        cause = FrenchLabel(cause, detail);
    return cause;
}

QString unexpectedText(const QString &doing, const QString &cause)
{
    if (doing.isEmpty())
        return QStringLiteral("Erreur inattendue (%1).").arg(cause);
    // Both texts go in with one arg call, so a "%2" inside doing is not replaced.
    return QStringLiteral("Erreur inattendue pendant %1 (%2).").arg(doing, cause);
}

} // namespace

QString ErrorMessage(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return unexpectedCause(&error);
}

QString CurrentErrorText(const QString &doing)
{
    try {
        throw;
    } catch (const Exception &error) {
        return error.message();
    } catch (const std::exception &error) {
        return unexpectedText(doing, unexpectedCause(&error));
    } catch (...) {
        return unexpectedText(doing, unexpectedCause(nullptr));
    }
}

bool HandlingOwnError()
{
    try {
        throw;
    } catch (const Exception &) {
        // EUnexpectedError derives from Exception and so counts as ours too.
        return true;
    } catch (...) {
        return false;
    }
}
