#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

// The preview of one file: the picture of an image (through Qt's image
// plugins), the first page of a PDF, the first lines of a text, else
// "Aperçu indisponible".
class FilePreview : public QWidget {
public:
    enum class Kind { None, Image, Pdf, Text, Unavailable };

    explicit FilePreview(QWidget *parent = nullptr);

    void showFile(const QByteArray &path);
    void clear();

    Kind kind() const { return m_kind; }
    // The picture shown, for an image or a PDF page.
    const QImage &image() const { return m_image; }
    QString text() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showImage(const QImage &image, Kind kind);
    void showUnavailable();
    void scalePicture();

    Kind m_kind = Kind::None;
    QImage m_image;
    QStackedWidget *m_stack;
    QLabel *m_picture;
    QPlainTextEdit *m_text;
    QLabel *m_unavailable;
};

// The first page of the PDF file at path, about size pixels large; null
// when it cannot be read or Qt PDF is not built in.
QImage RenderPdfFirstPage(const QByteArray &path, QSize size);
