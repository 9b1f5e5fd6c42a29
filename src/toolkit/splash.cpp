/*
 * Scales the program's picture down to fit most of the primary screen, shows it in a frameless
 * window that stays on top, and lets a timer close and delete that window.
 */
#include "splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "support/cpimage.h"

namespace {

// Scales the picture down to the box with the support library's box filter.
QImage FitImage(const QImage& image, QSize box)
{
    const cpSize size = FitSize({image.width(), image.height()}, {box.width(), box.height()}, 0.01);
    // The picture is never enlarged: it is returned as it is when FitSize gives no usable width or
    // when it already fits.
    if (size.width <= 0 || (size.width >= image.width() && size.height >= image.height()))
        return image;
    // Both buffers are 32-bit ARGB, so Resize gets 4 bytes per pixel and each image's own stride.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(size.width, size.height, QImage::Format_ARGB32);
    const cpImageGeometry from{source.width(), source.height(), 4, static_cast<size_t>(source.bytesPerLine())};
    const cpImageGeometry to{out.width(), out.height(), 4, static_cast<size_t>(out.bytesPerLine())};
    if (!Resize(source.constBits(), from, out.bits(), to))
        return image;
    return out;
}

}  // namespace

QWidget* ShowSplash(const QImage& image, double seconds)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // The box is 90% of the available width and the full height; without a screen, 800x600 is
    // assumed.
    const QImage fitted = FitImage(image, QSize(desk.width() * 9 / 10, desk.height()));
    auto* splash = new QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash->setObjectName(QStringLiteral("splash"));
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->setPixmap(QPixmap::fromImage(fitted));
    splash->resize(fitted.size());
    // Example: a 1920x1080 desk and a 1000x600 picture put the window at (460, 160).
    splash->move(desk.x() + (desk.width() - fitted.width()) / 2, desk.y() + (desk.height() - fitted.height()) / 3);
    splash->show();
    // The window is the timer's context, so the close is dropped if the window is gone first;
    // after closing, the returned pointer is dangling.
    QTimer::singleShot(static_cast<int>(seconds * 1000), splash, &QWidget::close);
    return splash;
}
