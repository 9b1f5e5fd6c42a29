/*
 * Paints the device icons, the program icon and the splash image with QPainter at run time; no
 * image files are involved. Draw picks one of three drawings by index. Each drawing works in
 * fractions of the side s, so any size gives the same picture. DeviceIcon, ProgramIcon and
 * SplashImage all go through Draw.
 */
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

struct Palette {
    QColor mBody;
    QColor mAccent;
};

// A router: a flat cylinder with crossing arrows on top.
void DrawRouter(QPainter& p, double s, const Palette& colours)
{
    const QRectF body(s * 0.06, s * 0.34, s * 0.88, s * 0.46);
    p.setPen(QPen(colours.mBody.darker(160), s / 16.0));
    p.setBrush(colours.mBody);
    p.drawRoundedRect(body, s * 0.12, s * 0.12);
    p.setBrush(colours.mBody.lighter(130));
    // The lighter ellipse is painted after the body, so it forms the top face over the rounded
    // rectangle.
    p.drawEllipse(QRectF(s * 0.06, s * 0.2, s * 0.88, s * 0.3));
    p.setPen(QPen(colours.mAccent, s / 11.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.3, s * 0.35), QPointF(s * 0.7, s * 0.35));
    p.drawLine(QPointF(s * 0.5, s * 0.24), QPointF(s * 0.5, s * 0.46));
}

// A firewall: a brick wall.
void DrawFirewall(QPainter& p, double s, const Palette& colours)
{
    const QRectF wall(s * 0.06, s * 0.14, s * 0.88, s * 0.72);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.mBody);
    p.drawRect(wall);
    // Pen widths never drop below 1 pixel: at a 12-pixel size, s / 16 would be 0.75.
    p.setPen(QPen(colours.mAccent, std::max(1.0, s / 16.0)));
    const int rows = 4;
    for (int r = 1; r < rows; ++r) {
        const double y = wall.top() + wall.height() * r / rows;
        p.drawLine(QPointF(wall.left(), y), QPointF(wall.right(), y));
    }
    for (int r = 0; r < rows; ++r) {
        const double y0 = wall.top() + wall.height() * r / rows;
        const double y1 = wall.top() + wall.height() * (r + 1) / rows;
        // The joints are staggered. With x stepping by 0.5, even rows get one joint at half width,
        // and odd rows get two, at a quarter and three quarters.
        const double offset = (r % 2) ? 0.25 : 0.5;
        for (double x = offset; x < 1.0; x += 0.5) {
            const double xx = wall.left() + wall.width() * x;
            p.drawLine(QPointF(xx, y0), QPointF(xx, y1));
        }
    }
    // The outline is drawn last, so it covers the ends of the mortar lines.
    p.setPen(QPen(colours.mBody.darker(170), std::max(1.0, s / 16.0)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(wall);
}

// A junction: three linked nodes.
void DrawJunction(QPainter& p, double s)
{
    p.setPen(QPen(QColor(90, 90, 90), std::max(1.0, s / 14.0)));
    const QPointF top(s * 0.5, s * 0.22), left(s * 0.2, s * 0.78), right(s * 0.8, s * 0.78);
    p.drawLine(top, left);
    p.drawLine(top, right);
    // The links are already drawn, so the filled nodes cover their ends.
    p.setBrush(QColor(250, 200, 60));
    for (const QPointF& c : {top, left, right})
        p.drawEllipse(c, s * 0.16, s * 0.16);
}

QPixmap Draw(int index, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    switch (index) {
    case 1: DrawRouter(p, s, {QColor(40, 110, 190), Qt::white}); break;        // Cisco IOS
    case 2: DrawFirewall(p, s, {QColor(200, 70, 50), QColor(250, 230, 210)}); break;  // PIX
    case 3: DrawRouter(p, s, {QColor(40, 150, 90), Qt::white}); break;         // Juniper
    case 4: DrawFirewall(p, s, {QColor(110, 80, 170), QColor(230, 220, 250)}); break;  // NetScreen
    // Any index other than 1 to 4, including 0 and negative values, gets the junction.
    default: DrawJunction(p, s); break;
    }
    return pixmap;
}

}  // namespace

QIcon DeviceIcon(int index, int size)
{
    QIcon icon;
    // One pixmap at the requested size; QIcon scales it when another size is asked for.
    icon.addPixmap(Draw(index, size));
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // The same drawing is painted at four sizes, so small icons are drawn at their own size rather
    // than scaled down.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(Draw(2, size));
    return icon;
}

QImage SplashImage()
{
    QImage image(480, 240, QImage::Format_ARGB32);
    image.fill(QColor(24, 40, 72));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The index-2 drawing at 112 pixels sits left of the title text, which starts at x = 170.
    p.drawPixmap(32, 64, Draw(2, 112));
    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(170, 60, 300, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ovex 5.6"));
    QFont line(QStringLiteral("DejaVu Sans"), 13);
    p.setFont(line);
    p.drawText(QRect(172, 130, 300, 50), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Access lists for routers\nand firewalls"));
    return image;
}
