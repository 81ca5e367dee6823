#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error this program raises; carries the text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(QString message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that is not a whole number where one was expected.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An error that is none of ours (no memory left, a fault of the program),
// already said in a whole French sentence with what was being done
// (UnexpectedErrorText): shown as it stands, after no "Erreur : ".
class EUnexpectedError : public Exception {
public:
    using Exception::Exception;
};

// The text shown for any error: our own message; for any other, what it
// means in French ("mémoire insuffisante"), never a C++ type name.
QString ErrorMessage(const std::exception &error);

// To be called inside a catch block: the error being handled as the user
// reads it. Our own error gives its message; any other, whatever it is,
// "Erreur inattendue pendant <doing> (<what it means>)." where doing says
// what was being done ("la purge des images"); without doing,
// "Erreur inattendue (<what it means>).".
QString CurrentErrorText(const QString &doing);

// True when the error being handled (inside a catch block) is one of ours.
bool HandlingOwnError();
