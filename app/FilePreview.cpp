/*
 * Tries the kinds of preview in a fixed order: PDF signature, image, text, else a notice. Each way
 * out of showFile() that shows something sets the stack's page together with m_kind and m_image,
 * so kind(), image() and text() describe what is on screen. The picture stays in m_image as it was
 * read, and each resize scales it afresh from there.
 */
#include "app/FilePreview.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

#ifdef OSTRIVANEL_HAVE_QTPDF
#include <QPdfDocument>
#endif

namespace {

// Enough of a text for its first lines, little enough for any file.
constexpr qint64 TextHead = 8 * 1024;
constexpr int TextLines = 40;

// A null byte is taken as the sign of binary data. An empty file is refused too, and so ends as
// unavailable.
bool LooksLikeText(const QByteArray &head)
{
    return !head.isEmpty() && !head.contains('\0');
}

QString HeadText(const QByteArray &head)
{
    // This decoder keeps state, so a character cut in two by the 8 KB limit is held back and not
    // counted as an error, which would wrongly switch to windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(head);
    // Files copied from Windows may be in its code page.
    if (utf8.hasError())
        text = QStringDecoder("windows-1252").decode(head);
    QStringList lines = text.split(u'\n');
    if (lines.size() > TextLines)
        lines = lines.mid(0, TextLines);
    return lines.join(u'\n');
}

} // namespace

QImage RenderPdfFirstPage(const QByteArray &path, QSize size)
{
#ifdef OSTRIVANEL_HAVE_QTPDF
    QPdfDocument document;
    if (document.load(QFile::decodeName(path)) != QPdfDocument::Error::None ||
        document.pageCount() < 1)
        return {};
    // A page without area has no proportions to scale by.
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty())
        return {};
    // The page size in points serves only for its proportions: 595 by 842 fitted into 800 by 800
    // gives 565 by 800 pixels.
    const QSize scaled = page.scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
    return document.render(0, scaled);
#else
    (void)path;
    (void)size;
    // The null image makes showFile() show the notice, as for a PDF that cannot be read.
    return {};
#endif
}

FilePreview::FilePreview(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedWidget(this)), m_picture(new QLabel(m_stack)),
      m_text(new QPlainTextEdit(m_stack)),
      m_unavailable(new QLabel(QStringLiteral("Aperçu indisponible"), m_stack))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumSize(80, 80);
    m_picture->setAccessibleName(QStringLiteral("Aperçu de l'image"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setAccessibleName(QStringLiteral("Aperçu du texte"));
    m_unavailable->setAlignment(Qt::AlignCenter);
    m_unavailable->setWordWrap(true);
    m_stack->addWidget(m_unavailable);
    m_stack->addWidget(m_picture);
    m_stack->addWidget(m_text);
    setAccessibleName(QStringLiteral("Aperçu du fichier"));
    // Comes last because it uses the pages built above; it also replaces the notice's first text
    // with the invitation to select a file.
    clear();
}

void FilePreview::clear()
{
    m_kind = Kind::None;
    m_image = QImage();
    m_picture->clear();
    m_text->clear();
    m_unavailable->setText(QStringLiteral("Sélectionnez un fichier pour le voir ici."));
    m_stack->setCurrentWidget(m_unavailable);
}

void FilePreview::showFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        showUnavailable();
        return;
    }
    const QByteArray head = file.read(TextHead);
    // Tested before text, since a PDF whose head holds no null byte would otherwise show as its
    // source.
    if (head.startsWith("%PDF")) {
        file.close();
        const QImage page = RenderPdfFirstPage(path, QSize(800, 800));
        if (page.isNull())
            showUnavailable();
        else
            showImage(page, Kind::Pdf);
        return;
    }
    // Reading the head moved the position; the image reader must start from the first byte.
    file.seek(0);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.format().isEmpty()) {
        // A large scan is read at the preview's size, not whole.
        const QSize full = reader.size();
        // A 4000 by 3000 scan is read as 1600 by 1200. When the reader cannot tell the size
        // beforehand, the image is read as it is.
        if (full.isValid() && (full.width() > 1600 || full.height() > 1600))
            reader.setScaledSize(full.scaled(1600, 1600, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        // An image that fails to decode falls through to the text test, so a picture format
        // written as text can still show its source.
        if (!image.isNull()) {
            showImage(image, Kind::Image);
            return;
        }
    }
    if (LooksLikeText(head)) {
        m_kind = Kind::Text;
        m_image = QImage();
        m_text->setPlainText(HeadText(head));
        m_stack->setCurrentWidget(m_text);
        return;
    }
    showUnavailable();
}

QString FilePreview::text() const
{
    switch (m_kind) {
    case Kind::Text:
        return m_text->toPlainText();
    case Kind::Unavailable:
    case Kind::None:
        return m_unavailable->text();
    // A picture or PDF page has no text to give.
    default:
        return {};
    }
}

void FilePreview::showImage(const QImage &image, Kind kind)
{
    m_kind = kind;
    m_image = image;
    m_stack->setCurrentWidget(m_picture);
    scalePicture();
}

void FilePreview::showUnavailable()
{
    m_kind = Kind::Unavailable;
    m_image = QImage();
    m_unavailable->setText(QStringLiteral("Aperçu indisponible"));
    m_stack->setCurrentWidget(m_unavailable);
}

void FilePreview::scalePicture()
{
    // Resizing also comes here while text or the notice is shown, when there is no picture.
    if (m_image.isNull())
        return;
    const QSize room = m_picture->size().expandedTo(QSize(80, 80));
    // Scaling starts from m_image, not from the pixmap on show, so enlarging the window brings
    // detail back. Pictures smaller than the room are not enlarged.
    QImage shown = m_image;
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_picture->setPixmap(QPixmap::fromImage(shown));
}

void FilePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scalePicture();
}
