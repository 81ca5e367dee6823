#include "app/Pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

QPixmap RenderPicture(const QString &resource, QSize size)
{
    QSvgRenderer renderer(resource);
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

} // namespace

// Outside any namespace, as the resource registration requires. The pictures
// live in a static library, so their resources are registered by hand.
static void LoadPictureResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    Q_UNUSED(registered);
}

QPixmap FolderPicture()
{
    LoadPictureResources();
    return RenderPicture(QStringLiteral(":/app/folder.svg"), QSize(32, 32));
}

QPixmap SearchPicture()
{
    LoadPictureResources();
    return RenderPicture(QStringLiteral(":/app/search.svg"), QSize(48, 32));
}
