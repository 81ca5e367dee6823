/*
 * Throws errors of several kinds and compares the French text made from them. Each data row stores
 * a callable that throws; the test method runs it, catches what comes out and asks for the text
 * while the handler is still active. CurrentErrorText and HandlingOwnError are given no exception
 * object, so they are called inside a catch block, whereas ErrorMessage receives the caught error
 * and returns its meaning without the surrounding sentence.
 */
#include "common/Exception.h"

#include <QTest>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

using namespace Qt::StringLiterals;

using Raise = std::function<void()>;
Q_DECLARE_METATYPE(Raise)

namespace {

// The catch-all also takes thrown values that are not exceptions, such as the int 42 of one row.
// If nothing is thrown the result is a null string, which equals no expected text, so a row that
// forgets to throw fails.
QString textOf(const Raise &raise, const QString &doing)
{
    try {
        raise();
    } catch (...) {
        return CurrentErrorText(doing);
    }
    return {};
}

} // namespace

// How an error reaches the user: our own by its French message; any other
// error, of the library or of no known kind, in French too, with what was
// being done, and never with a C++ type name.
class TestErrorText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorsAreSaidInFrench_data()
    {
        QTest::addColumn<Raise>("raise");
        QTest::addColumn<QString>("doing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no memory left")
            << Raise([] { throw std::bad_alloc(); }) << u"la purge des images"_s
            << u"Erreur inattendue pendant la purge des images (mémoire insuffisante)."_s;
        // bad_array_new_length derives from bad_alloc, hence the same words in the parentheses.
        QTest::newRow("array too long")
            << Raise([] { throw std::bad_array_new_length(); }) << u"le comptage des fichiers"_s
            << u"Erreur inattendue pendant le comptage des fichiers (mémoire insuffisante)."_s;
        QTest::newRow("a library's own words")
            << Raise([] { throw std::runtime_error("x"); }) << u"la restauration"_s
            << u"Erreur inattendue pendant la restauration (erreur interne du programme\u00a0: "
               u"x)."_s;
        // The what() text holds a C++ name, so it is left out together with its colon, while the
        // "x" of the row above is kept.
        QTest::newRow("a C++ function's name")
            << Raise([] { throw std::out_of_range("vector::_M_range_check: __n (which is 5)"); })
            << u"la purge des courriers"_s
            << u"Erreur inattendue pendant la purge des courriers (erreur interne du "
               u"programme)."_s;
        // length_error and out_of_range both derive from logic_error, yet this one has a wording
        // of its own, so the two must be told apart.
        QTest::newRow("too long") << Raise([] {
            throw std::length_error("vector::reserve");
        }) << u"la purge"_s << u"Erreur inattendue pendant la purge (données trop volumineuses)."_s;
        QTest::newRow("a bad cast") << Raise([] { throw std::bad_cast(); }) << u"la purge"_s
                                    << u"Erreur inattendue pendant la purge (erreur interne du "
                                       u"programme)."_s;
        // The expected text asks the same category for its message, so the row holds whatever
        // wording the C library gives EAGAIN.
        QTest::newRow("the system")
            << Raise([] { throw std::system_error(EAGAIN, std::generic_category()); })
            << u"la purge"_s
            << u"Erreur inattendue pendant la purge (erreur du système n° %1\u00a0: %2)."_s
                   .arg(EAGAIN)
                   .arg(QString::fromStdString(std::generic_category().message(EAGAIN)));
        QTest::newRow("of no known kind")
            << Raise([] { throw 42; }) << u"la purge des documents externes"_s
            << u"Erreur inattendue pendant la purge des documents externes (erreur de nature "
               u"inconnue)."_s;
        // Without a description the whole "pendant ..." part drops out and the reason follows
        // directly.
        QTest::newRow("nothing known of what was done")
            << Raise([] { throw std::bad_alloc(); }) << QString()
            << u"Erreur inattendue (mémoire insuffisante)."_s;
        QTest::newRow("our own error")
            << Raise([] { throw Exception(u"Table introuvable : Images"_s); })
            << u"la purge des images"_s << u"Table introuvable : Images"_s;
        // A message that is already a full sentence comes back unchanged instead of being wrapped
        // in a second "Erreur inattendue pendant la purge (...)".
        QTest::newRow("our own, already said")
            << Raise([] {
                   throw EUnexpectedError(u"Erreur inattendue pendant la purge des "
                                          u"images (mémoire insuffisante)."_s);
               })
            << u"la purge"_s
            << u"Erreur inattendue pendant la purge des images (mémoire insuffisante)."_s;
    }
    void errorsAreSaidInFrench()
    {
        QFETCH(Raise, raise);
        QFETCH(QString, doing);
        QFETCH(QString, expected);
        const QString text = textOf(raise, doing);
        QCOMPARE(text, expected);
        QVERIFY2(!text.contains(u"std::"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"::"_s), qPrintable(text));
    }

    // Where an error is shown with a prefix of its own ("Erreur : "), its
    // meaning alone.
    void messageOfAnyError_data()
    {
        QTest::addColumn<Raise>("raise");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no memory left")
            << Raise([] { throw std::bad_alloc(); }) << u"mémoire insuffisante"_s;
        QTest::newRow("a library's own words") << Raise([] { throw std::runtime_error("x"); })
                                               << u"erreur interne du programme\u00a0: x"_s;
        QTest::newRow("our own error")
            << Raise([] { throw Exception(u"Base introuvable"_s); }) << u"Base introuvable"_s;
    }
    void messageOfAnyError()
    {
        QFETCH(Raise, raise);
        QFETCH(QString, expected);
        // Rows here must throw something derived from std::exception: an int would pass this
        // handler by and leave the test method. Catching by reference keeps the real type, which
        // tells bad_alloc from the rest.
        try {
            raise();
            QFAIL("nothing raised");
        } catch (const std::exception &error) {
            QCOMPARE(ErrorMessage(error), expected);
        }
    }

    void ownErrorsAreTold()
    {
        try {
            throw Exception(u"e"_s);
        } catch (...) {
            QVERIFY(HandlingOwnError());
        }
        // The first handler has ended by now, so the second answer concerns bad_alloc alone.
        try {
            throw std::bad_alloc();
        } catch (...) {
            QVERIFY(!HandlingOwnError());
        }
    }
};

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
