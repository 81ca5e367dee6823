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

// The text shown for any error: our own message, else what the library said.
QString ErrorMessage(const std::exception &error);
