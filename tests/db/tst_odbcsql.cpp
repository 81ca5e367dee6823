/*
 * Feeds strings to the OdbcSql functions and compares what comes back, with no server or
 * connection involved. A test slot with a matching _data slot runs once per row added there, and
 * QFETCH finds the columns by name, so names and types must agree between the two. Together the
 * rows set down how values are wrapped for a connection string, how named parameters become
 * positional ones, which names may enter a statement, and how patterns and fetched values are
 * treated.
 */
#include "db/odbc/OdbcSql.h"

#include <QTest>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace Qt::StringLiterals;

// The text helpers of the ODBC driver: what reaches the driver manager and the
// server must never let a value change the text around it.
class TestOdbcSql : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An accepted value comes back as key=value; and gets braces only where the plain form would
    // be misread: a semicolon, an opening brace in front, or blanks at its edges. An equals sign
    // or an accent needs none.
    void connectionItem_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("item");

        QTest::newRow("plain") << u"srv01,1433"_s << true << u"PWD=srv01,1433;"_s;
        QTest::newRow("empty") << QString() << true << u"PWD=;"_s;
        QTest::newRow("semicolon braced") << u"a;UID=x"_s << true << u"PWD={a;UID=x};"_s;
        QTest::newRow("opening brace braced") << u"{abc"_s << true << u"PWD={{abc};"_s;
        QTest::newRow("edge blanks braced") << u" pw "_s << true << u"PWD={ pw };"_s;
        QTest::newRow("equals kept") << u"a=b"_s << true << u"PWD=a=b;"_s;
        QTest::newRow("accents kept") << u"Mél€"_s << true << u"PWD=Mél€;"_s;
        // A closing brace could end the braced form early, so the value is refused as a whole,
        // even when the brace stands alone as in a}b.
        QTest::newRow("closing brace refused") << u"x};DRIVER=evil"_s << false << QString();
        QTest::newRow("lone closing brace refused") << u"a}b"_s << false << QString();
        // The _s literal keeps its full length, so this is a string of three characters with a nul
        // in the middle, not just "a".
        QTest::newRow("nul refused") << QString(u"a\0b"_s) << false << QString();
    }

    void connectionItem()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, item);
        const std::optional<QString> result = OdbcSql::connectionItem(u"PWD"_s, value);
        QCOMPARE(result.has_value(), accepted);
        if (accepted)
            QCOMPARE(*result, item);
    }

    // ODBC binds by position, so the names are listed in order of appearance and a repeated one is
    // listed again: x(:b, :a_1, :b) gives three question marks and the names b, a_1, b.
    void markParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("images query")
            << u"Select * from Images where FileName like :filename"_s
            << u"Select * from Images where FileName like ?"_s << QStringList{u"filename"_s};
        QTest::newRow("same name twice")
            << u"select * from T where A = :v or B = :v"_s
            << u"select * from T where A = ? or B = ?"_s << QStringList{u"v"_s, u"v"_s};
        QTest::newRow("order kept")
            << u"x(:b, :a_1, :b)"_s << u"x(?, ?, ?)"_s << QStringList{u"b"_s, u"a_1"_s, u"b"_s};
        // The doubled quote in 'it''s :no' does not end the string, so :no stays text and only
        // :yes is a parameter.
        QTest::newRow("single-quoted string")
            << u"select ':no', 'it''s :no' from T where A = :yes"_s
            << u"select ':no', 'it''s :no' from T where A = ?"_s << QStringList{u"yes"_s};
        QTest::newRow("double-quoted string")
            << u"SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE:x\""_s
            << u"SELECT VERSION FROM VERSION WHERE MODULE = \"DATABASE:x\""_s << QStringList{};
        QTest::newRow("bracketed name")
            << u"select [a:b] from T"_s << u"select [a:b] from T"_s << QStringList{};
        // The line comment ends at the newline and the block comment at its closing mark, so :c is
        // found after both.
        QTest::newRow("comments") << u"select 1 -- :a\n/* :b */ + :c"_s
                                  << u"select 1 -- :a\n/* :b */ + ?"_s << QStringList{u"c"_s};
        QTest::newRow("lone and double colon")
            << u"a : b :: c :"_s << u"a : b :: c :"_s << QStringList{};
        // An unclosed string runs to the end of the text, so :x is left alone and no error is
        // raised.
        QTest::newRow("unclosed string") << u"select ':x"_s << u"select ':x"_s << QStringList{};
        QTest::newRow("accented name") << u"= :fichié"_s << u"= ?"_s << QStringList{u"fichié"_s};
    }

    void markParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, marked);
        QFETCH(QStringList, names);
        const OdbcSql::MarkedSql result = OdbcSql::markParameters(sql);
        QCOMPARE(result.sql, marked);
        QCOMPARE(result.parameterNames, names);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("table");

        QTest::newRow("plain") << u"FileName"_s << true << true;
        QTest::newRow("underscore digits") << u"_Doc_2"_s << true << true;
        // A field must be one identifier, while a table may carry its schema in front.
        QTest::newRow("schema") << u"dbo.Letters"_s << false << true;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("leading digit") << u"1abc"_s << false << false;
        QTest::newRow("blank") << u"File Name"_s << false << false;
        QTest::newRow("bracket") << u"a]b"_s << false << false;
        QTest::newRow("quote") << u"a'b"_s << false << false;
        QTest::newRow("statement") << u"Letters;DROP TABLE Letters"_s << false << false;
        QTest::newRow("empty part") << u"dbo..Letters"_s << false << false;
        QTest::newRow("four parts") << u"a.b.c.d"_s << false << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, field);
        QFETCH(bool, table);
        QCOMPARE(OdbcSql::isIdentifier(name), field);
        QCOMPARE(OdbcSql::isTableName(name), table);
    }

    void quoteName()
    {
        // The parts are bracketed one by one, since [dbo.Letters] would be a single name with a
        // dot in it.
        QCOMPARE(OdbcSql::quoteName(u"Letters"_s), u"[Letters]"_s);
        QCOMPARE(OdbcSql::quoteName(u"dbo.Letters"_s), u"[dbo].[Letters]"_s);
    }

    // The literal pattern puts a backslash before %, _, [ and the backslash itself, so that the
    // value stands for itself. The wide one also turns an ASCII letter into _ and a run of
    // non-ASCII characters into one %, which lets it match whatever the case or accents; digits
    // stay. Thus Été.doc becomes %_%.___.
    void likePatterns_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("wide");

        QTest::newRow("letters and digits")
            << u"IMG_0001.JPG"_s << u"IMG\\_0001.JPG"_s << u"___\\_0001.___"_s;
        QTest::newRow("specials") << u"a%[b]\\c"_s << u"a\\%\\[b]\\\\c"_s << u"_\\%\\[_]\\\\_"_s;
        QTest::newRow("accents become one run") << u"Été.doc"_s << u"Été.doc"_s << u"%_%.___"_s;
        QTest::newRow("run of non-ASCII") << u"1éà€2"_s << u"1éà€2"_s << u"1%2"_s;
        // The emoji takes two UTF-16 units, yet both belong to one run and give a single %.
        QTest::newRow("surrogate pair") << u"a😀b"_s << u"a😀b"_s << u"_%_"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void likePatterns()
    {
        QFETCH(QString, value);
        QFETCH(QString, literal);
        QFETCH(QString, wide);
        QCOMPARE(OdbcSql::literalLikePattern(value), literal);
        QCOMPARE(OdbcSql::wideLikePattern(value), wide);
    }

    // Fixed-width columns are filled up with blanks by the server, variable ones are not. Only
    // blanks at the end are cut: a leading blank or a trailing tab is part of the value.
    void padding()
    {
        QVERIFY(OdbcSql::isFixedWidthText(SQL_CHAR));
        QVERIFY(OdbcSql::isFixedWidthText(SQL_WCHAR));
        QVERIFY(!OdbcSql::isFixedWidthText(SQL_VARCHAR));
        QVERIFY(!OdbcSql::isFixedWidthText(SQL_WVARCHAR));
        QVERIFY(!OdbcSql::isFixedWidthText(SQL_LONGVARCHAR));
        QCOMPARE(OdbcSql::withoutPadding(u"ab.doc    "_s), u"ab.doc"_s);
        QCOMPARE(OdbcSql::withoutPadding(u" a b "_s), u" a b"_s);
        QCOMPARE(OdbcSql::withoutPadding(u"a\t"_s), u"a\t"_s);
        QCOMPARE(OdbcSql::withoutPadding(u"   "_s), QString());
    }

    void sameValue_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<bool>("same");

        QTest::newRow("ascii case") << u"lettre1.DOC"_s << u"LETTRE1.doc"_s << true << true;
        QTest::newRow("accent case") << u"été.doc"_s << u"ÉTÉ.DOC"_s << true << true;
        QTest::newRow("accent differs") << u"ete.doc"_s << u"été.doc"_s << true << false;
        // U+212A, the Kelvin sign, folds to a plain k, so case folding has to reach beyond ASCII.
        QTest::newRow("kelvin sign") << u"\u212Aey"_s << u"key"_s << true << true;
        QTest::newRow("partial") << u"lettre1"_s << u"lettre1.doc"_s << true << false;
        QTest::newRow("case kept") << u"Lettre1.doc"_s << u"lettre1.doc"_s << false << false;
        QTest::newRow("exact") << u"Lettre1.doc"_s << u"Lettre1.doc"_s << false << true;
    }

    void sameValue()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, caseInsensitive);
        QFETCH(bool, same);
        QCOMPARE(OdbcSql::sameValue(a, b, caseInsensitive), same);
    }
};

QTEST_GUILESS_MAIN(TestOdbcSql)
#include "tst_odbcsql.moc"
